// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "standin/HostilePictures.h"

namespace standin::hostilepictures {

namespace {

// RGB input, three samples per pixel.
constexpr int kComponents = 3;
constexpr int kLowestBit = 10;  // the most bits libjpeg lets a first AC scan leave for later

// One scan of all components (first is -1) or of component first alone.
jpeg_scan_info scan(int first, int ss, int se, int ah, int al) {
    jpeg_scan_info info{};
    info.comps_in_scan = first < 0 ? kComponents : 1;
    for (int c = 0; c < info.comps_in_scan; ++c) info.component_index[c] = first < 0 ? c : first;
    info.Ss = ss;
    info.Se = se;
    info.Ah = ah;
    info.Al = al;
    return info;
}

// The DC of all components, then per component and coefficient a first scan
// and its refinements, stopped after `count` scans: libjpeg asks only that
// every component's DC is sent.
std::vector<jpeg_scan_info> script(int count) {
    // The first scan sends every component's DC at full precision (Ah = Al = 0).
    std::vector<jpeg_scan_info> scans{scan(-1, 0, 0, 0, 0)};
    for (int component = 0; component < kComponents; ++component)
        for (int k = 1; k <= 63; ++k) {
            // Each AC coefficient is sent alone (Ss = Se = k), first with its low kLowestBit bits
            // held back and then refined one bit per scan, from Ah 10/Al 9 down to Ah 1/Al 0. That
            // is 11 scans per coefficient, so the full script has 1 + 3 × 63 × 11 = 2080 scans.
            scans.push_back(scan(component, k, k, 0, kLowestBit));
            for (int bit = kLowestBit; bit > 0; --bit) scans.push_back(scan(component, k, k, bit, bit - 1));
        }
    // Cut to count, keeping at least one scan so the DC scan always stays. For example, count 0
    // keeps only the DC scan, and count 5 keeps it plus the first four scans of component 0's
    // coefficient 1.
    scans.resize(std::min<std::size_t>(scans.size(), std::size_t(std::max(count, 1))));
    return scans;
}

}  // namespace

// Encodes a width×height gradient as a progressive JPEG in memory. The request for more scans than
// the simple progression writes is met with the script above.
std::string manyScans(int width, int height, int scans, int restartRows) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = kComponents;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_simple_progression(&cinfo);
    // Restart markers go in every restartRows MCU rows; 0 writes none.
    cinfo.restart_in_rows = restartRows;
    // Kept alive until the picture is written: libjpeg reads the script then.
    std::vector<jpeg_scan_info> own;
    // The simple progression is kept when it already has at least as many scans. The script is
    // capped at 2080, so a larger request gives 2080 scans.
    if (scans > cinfo.num_scans) {
        own = script(scans);
        cinfo.scan_info = own.data();
        cinfo.num_scans = int(own.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    // One row buffer is refilled and written for each scanline.
    std::vector<JSAMPLE> row(std::size_t(width) * kComponents);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = int(cinfo.next_scanline);
        for (int x = 0; x < width; ++x) {
            // Red rises across the picture, green rises downwards, and blue wraps every 256 steps
            // of x + y. max(1, …) keeps a width or height of 1 from dividing by zero.
            row[std::size_t(x) * 3 + 0] = JSAMPLE(x * 255 / std::max(1, width - 1));
            row[std::size_t(x) * 3 + 1] = JSAMPLE(y * 255 / std::max(1, height - 1));
            row[std::size_t(x) * 3 + 2] = JSAMPLE((x + y) & 0xFF);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // jpeg_mem_dest allocated the buffer with malloc, so the bytes are copied out and the buffer
    // is freed.
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

std::string progressivePhoto(int width, int height, bool fullColourSampling) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = kComponents;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    // Setting luma to 1×1, matching the chroma, turns off the 2×2 chroma subsampling that
    // jpeg_set_defaults sets.
    if (fullColourSampling) cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
    jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(std::size_t(width) * kComponents);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = int(cinfo.next_scanline);
        for (int x = 0; x < width; ++x) {
            JSAMPLE* pixel = &row[std::size_t(x) * kComponents];
            // Left half warm, right half cool, lighter downwards.
            pixel[0] = JSAMPLE(x < width / 2 ? 220 : 30);
            pixel[1] = JSAMPLE(y * 200 / std::max(1, height - 1));
            pixel[2] = JSAMPLE(x < width / 2 ? 40 : 230);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

// Rewrites the height and width in the first SOF0–SOF2 frame header. After the marker's two bytes
// come the length (2) and precision (1), so height sits at i+5..6 and width at i+7..8, both
// big-endian. The input comes back unchanged when the walk hits a non-0xFF byte or the end before
// such a marker.
std::string withFrameSize(const std::string& jpeg, std::uint16_t width, std::uint16_t height) {
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(jpeg[i]); };
    std::size_t i = 2;  // past the start of image
    while (i + 9 < jpeg.size() && at(i) == 0xFF) {
        const unsigned char marker = at(i + 1);
        if (marker >= 0xC0 && marker <= 0xC2) {
            std::string out = jpeg;
            out[i + 5] = char(height >> 8), out[i + 6] = char(height & 0xff);
            out[i + 7] = char(width >> 8), out[i + 8] = char(width & 0xff);
            return out;
        }
        // Skips the two marker bytes plus the segment length, which counts its own two bytes but
        // not the marker.
        i += 2 + ((std::size_t(at(i + 2)) << 8) | at(i + 3));
    }
    return jpeg;
}

namespace {

// Takes CMYK input; saved chooses the colour space the file stores it in.
std::string progressiveFourComponents(int width, int height, J_COLOR_SPACE saved) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 75, TRUE);
    // libjpeg gives YCCK its colour at half resolution, as print-ready
    // pictures saved at a lower quality have it.
    jpeg_set_colorspace(&cinfo, saved);
    jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(std::size_t(width) * 4);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = int(cinfo.next_scanline);
        for (int x = 0; x < width; ++x) {
            JSAMPLE* pixel = &row[std::size_t(x) * 4];
            // Cyan steps every 64 columns and magenta every 64 rows, and both wrap back to 0 at
            // 512. Yellow stays 0 and black stays 255.
            pixel[0] = JSAMPLE((x / 64) * 32);
            pixel[1] = JSAMPLE((y / 64) * 32);
            pixel[2] = 0;
            pixel[3] = 255;
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

}  // namespace

std::string progressiveCmyk(int width, int height) { return progressiveFourComponents(width, height, JCS_CMYK); }

std::string progressiveYcck(int width, int height) { return progressiveFourComponents(width, height, JCS_YCCK); }

// Inserts one zero byte right before the scan-th start-of-scan marker, counting from 1. The
// picture comes back unchanged when it has fewer scans than that.
std::string withStrayByteBeforeScan(const std::string& jpeg, int scan) {
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(jpeg[i]); };
    int seen = 0;
    std::size_t i = 2;  // past the start of image
    while (i + 3 < jpeg.size()) {
        if (at(i) != 0xFF) {  // inside a scan's coded data
            ++i;
            continue;
        }
        const unsigned char marker = at(i + 1);
        // Stuffed bytes, fill and restart markers belong to the coded data.
        if (marker == 0x00 || marker == 0xFF || (marker >= 0xD0 && marker <= 0xD7)) {
            // A 0xFF fill byte advances by one, so the next 0xFF is read as the marker. A stuffed
            // 0xFF00 or an RSTn is skipped whole.
            i += marker == 0xFF ? 1 : 2;
            continue;
        }
        if (marker == 0xDA && ++seen == scan) return jpeg.substr(0, i) + std::string(1, '\0') + jpeg.substr(i);
        // Other markers are segments with a length, skipped the same way as in withFrameSize.
        i += 2 + ((std::size_t(at(i + 2)) << 8) | at(i + 3));
    }
    return jpeg;
}

}  // namespace standin::hostilepictures
