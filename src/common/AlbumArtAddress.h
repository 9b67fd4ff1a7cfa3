#pragma once

#include <optional>
#include <string>

// The web API's album-art path. Its answer is the picture itself or, for the
// screens that want the picture's own address, that address as text.
inline constexpr const char* kAlbumArtPath = "apptest/v1.php/image/get_album";

// The web API's album-art address of a song: md5sum and a size word
// ("small", "mid" or "big"), both percent-encoded.
std::string albumArtAddress(const std::string& md5sum, const std::string& size);
// A plain prefix test against the configured web API's album-art path.
bool isAlbumArtAddress(const std::string& url);
// The picture's own address in an album-art answer read as text: a web
// address once trailing blanks and line ends are dropped; nullopt for
// anything else, which would only fetch the answer's own text again.
std::optional<std::string> albumArtImageAddress(const std::string& answer);
