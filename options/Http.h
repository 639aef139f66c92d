#pragma once
// HTTP reading for the update, on libcurl. Only http and https addresses are fetched; a redirect
// goes only to http or https (only https from an https address). The proxy comes from the
// environment (http_proxy, https_proxy, no_proxy), as libcurl reads it. Every call blocks: run it
// on a worker thread.
#include "common/Result.h"

#include <cstdint>
#include <functional>
#include <string>

namespace clipmoth::options {

enum class HttpEnd {
    Done,      // the whole announced body arrived
    NoLength,  // the request failed before the body, or the answer announced no Content-Length
    Failed,    // the body broke off before its announced length
    Cancelled, // a callback asked to stop
};

struct HttpSink {
    // Once, when the answer's headers are in. Returning false cancels.
    std::function<bool(int64_t length)> onLength;
    // For every block of the body, in order. Returning false cancels.
    std::function<bool(const char* data, size_t size)> onBlock;
    // Polled about once a second while the transfer waits; returning true cancels.
    std::function<bool()> cancelled;
};

struct HttpOutcome {
    HttpEnd end = HttpEnd::NoLength;
    int64_t length = -1; // the announced length, -1 before it was known
    int64_t received = 0;
    std::string detail; // libcurl's text for a failure
};

// A server that sends nothing for this long is given up (the transfer fails).
inline constexpr int kStallSeconds = 30;

// A GET of `url` with `agent` as the User-Agent, streamed into `sink`.
HttpOutcome HttpGet(const std::string& url, const std::string& agent, const HttpSink& sink,
                    int stallSeconds = kStallSeconds);

// True when `url` is https, or http to a loopback host (127.0.0.0/8, [::1], localhost), where
// the update tests run their server.
bool IsTrustedTransport(const std::string& url);

// The whole body as text. Fails when the request or its Content-Length fails, or the body is
// longer than maxBytes; a body cut short returns what arrived (at most the announced length).
Result<std::string> FetchText(const std::string& url, const std::string& agent, size_t maxBytes = 1 << 20);

} // namespace clipmoth::options
