#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/View.h"

// The one door to the web API. It never parses an answer and never alerts on
// its own; callers decode the bytes and decide what to show. Requests may be
// started from any thread; callbacks always arrive on the main thread.
class HttpUtils {
public:
    using Params = std::vector<std::pair<std::string, std::string>>;
    // The body is handed over: a handler that keeps or passes it on moves it.
    using BytesSuccess = std::function<void(std::string bytes)>;
    using TextSuccess = std::function<void(const std::string& text)>;
    using Failure = std::function<void(const platform::Error& error)>;
    using UploadResponse = std::function<void(const std::optional<std::string>& bytes)>;
    // With the time the service says it answered (nullopt when it did not say).
    using DatedSuccess = std::function<void(std::string bytes, std::optional<double> answeredAt)>;
    using Handle = std::shared_ptr<platform::HttpRequest>;

    // Every web-API exchange gives up after this long on the run loop's clock,
    // so a server that accepts and never answers cannot hang a screen.
    static constexpr double kRequestTimeout = 60;
    // How long the text overlay stays before it fades.
    static constexpr double kAlertSeconds = 1;

    static Handle doGetString(const std::string& url, TextSuccess success, Failure fail = nullptr);
    static Handle doGet(const std::string& url, BytesSuccess success, Failure fail = nullptr);
    static Handle doPost(const std::string& url, const Params& param, BytesSuccess success, Failure fail = nullptr);
    // doPost for callers that weigh times in the answer against the service's own clock.
    static Handle doPostDated(const std::string& url, const Params& param, DatedSuccess success,
                              Failure fail = nullptr);
    static Handle doUpLoad(const std::string& url, const Params& param, const std::string& data,
                           const std::string& type, const std::string& name, const std::string& fileName,
                           UploadResponse response);

    static void ShowAlertWithText(const std::string& text, const std::shared_ptr<platform::View>& dependView);
    static void ShowAlertWithText(const std::string& text, const std::shared_ptr<platform::View>& dependView,
                                  std::function<void()> completeBlock);
    static std::shared_ptr<platform::Overlay> showProgressDialog(const std::string& text,
                                                                 const std::shared_ptr<platform::View>& dependView);
    static void hideProgressDialog(const std::shared_ptr<platform::Overlay>& dialog);

    // The fire-and-forget play and like counters ("feed" or "song").
    static void doUpdateStatisticInfoWithType(const std::string& type, const std::string& action,
                                              const std::string& objId);

    static bool isNetworkAvailable();
    // 0 none or unclassified, 1-3 cellular kinds, 4 Wi-Fi.
    static int getNetworkType();

    // "key=value&..." with every key and value percent-encoded.
    static std::string queryString(const Params& params);

    // The error a transport failure or a non-2xx answer is reported with.
    static platform::Error errorFromResult(const platform::HttpResult& result);
};
