#pragma once

#include <cstddef>
#include <string>

#include "platform/net/HttpClient.h"
#include "recognition/HttpZorvekCmd.h"

// Writes the recognition service's requests: the multipart POST of a
// command's fields (text enciphered, the audio as a file part) and the GET of
// the result request.
class HttpWrapper {
public:
    static constexpr const char* kBoundary = "Zo_Velma_Ru_Kevar_Qi";
    // The one field that travels in the clear: it signs the enciphered fields.
    static constexpr const char* kClearField = "call_sig";
    static constexpr const char* kSamplePartName = "sample";
    static constexpr const char* kSampleFileName = "sample.ef";
    // The service answers with a session id or a short song list; anything
    // longer is no answer of its own and is cut off.
    static constexpr std::size_t kMaxRecognitionAnswerBytes = 1024 * 1024;

    static platform::HttpRequestSpec doPost(const HttpZorvekParams& fields, const std::string& url, int timeoutSeconds);
    static platform::HttpRequestSpec doGet(const std::string& url, int timeoutSeconds);

    // The multipart body alone, parts in the fields' order; number fields are
    // left out.
    static std::string multipartBody(const HttpZorvekParams& fields);
};
