/*
 * Runs one blocking libcurl GET and streams the body to the caller's callbacks, which may stop it
 * at any block. HttpGet puts a Transfer on its stack and hands its address to the header, write
 * and progress callbacks; they record there why they stopped, since libcurl itself reports just a
 * general abort. The announced length is settled before the first block is passed on, and bytes
 * are counted against it. After the transfer, HttpGet turns those flags and libcurl's result into
 * one HttpEnd. FetchText builds on it to collect a short body in memory.
 */
#include "options/Http.h"

#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace clipmoth::options {
namespace {

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

// Without this, the first curl_easy_init would do the global set-up itself, which not every
// libcurl build guards against several threads starting at once; call_once makes the others wait.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    CURL* curl = nullptr;
    const HttpSink* sink = nullptr;
    HttpOutcome outcome;
    bool lengthKnown = false;
    bool cancelled = false;
    bool overrun = false;

    // Reads the announced length once the headers are in (or the first body bytes, or the end).
    bool announce() {
        // The length is read once, so onLength is asked once, however many blocks follow.
        if (lengthKnown) return true;
        lengthKnown = true;
        curl_off_t length = -1;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        outcome.length = length;
        // libcurl gives -1 when no length was announced; it stays in outcome.length, where HttpGet
        // later recognises the case.
        if (length < 0) return false;
        if (sink->onLength && !sink->onLength(length)) {
            cancelled = true;
            return false;
        }
        return true;
    }
};

// libcurl's item size is always 1, so the third parameter is the byte count. Returning anything
// other than that count makes the transfer fail with a write error.
size_t onWrite(char* data, size_t, size_t size, void* user) {
    auto* t = static_cast<Transfer*>(user);
    if (!t->announce()) return 0;
    // Bytes past the announced length are not part of the body: keep the length, then stop.
    size_t keep = size;
    // With 100 bytes announced and 90 received, a block of 20 keeps 10 and sets overrun, while a
    // block of 10 fits exactly and the transfer goes on.
    if (t->outcome.received + static_cast<int64_t>(size) > t->outcome.length) {
        keep = static_cast<size_t>(t->outcome.length - t->outcome.received);
        t->overrun = true;
    }
    t->outcome.received += static_cast<int64_t>(keep);
    if (keep > 0 && t->sink->onBlock && !t->sink->onBlock(data, keep)) {
        t->cancelled = true;
        return 0;
    }
    return t->overrun ? 0 : size;
}

// The empty line after a final answer's headers: its length is known before any body byte.
size_t onHeader(char* data, size_t, size_t size, void* user) {
    auto* t = static_cast<Transfer*>(user);
    // The blank line is "\r\n" or a bare "\n", hence one or two bytes.
    if (size <= 2 && size > 0 && (data[0] == '\r' || data[0] == '\n')) {
        long code = 0;
        curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
        // Redirects and interim answers end their headers with a blank line too; reading the
        // length there would fix that of the wrong answer, as it is read only once.
        if (code >= 200 && code < 300 && !t->announce()) return 0;
    }
    return size;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (t->sink->cancelled && t->sink->cancelled()) {
        t->cancelled = true;
        return 1;
    }
    return 0;
}

} // namespace

HttpOutcome HttpGet(const std::string& url, const std::string& agent, const HttpSink& sink, int stallSeconds) {
    globalInit();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    Transfer t;
    t.sink = &sink;
    // The outcome keeps its initial NoLength here, with no callback ever called.
    if (!curl) {
        t.outcome.detail = "libcurl could not start";
        return t.outcome;
    }
    t.curl = curl.get();
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // From https, a redirect to plain http would give up what the address promised.
    const bool secure = url.size() >= 8 && curl_strnequal(url.c_str(), "https://", 8);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    // A status of 400 or above ends the request without passing on its error page; no length is
    // read, so it is reported as NoLength with libcurl's text.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    // A server that sends nothing for stallSeconds counts as gone.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(stallSeconds));
    // The announced length is what the caller sizes its progress by: take the body as sent.
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, nullptr);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    // Progress calls are off by default; without this line the sink's cancelled would never be
    // polled.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

    CURLcode rc = curl_easy_perform(c);
    // Tested before rc, because a cancelled transfer also comes back as a libcurl error.
    if (t.cancelled) {
        t.outcome.end = HttpEnd::Cancelled;
        return t.outcome;
    }
    if (rc == CURLE_OK) {
        // An empty body never reaches the write callback: its length is read here.
        if (!t.announce()) {
            t.outcome.end = t.cancelled ? HttpEnd::Cancelled : HttpEnd::NoLength;
            if (!t.cancelled) t.outcome.detail = "the server announced no Content-Length";
            return t.outcome;
        }
        t.outcome.end = t.outcome.received == t.outcome.length ? HttpEnd::Done : HttpEnd::Failed;
        if (t.outcome.end == HttpEnd::Failed) t.outcome.detail = "the body ended before its announced length";
        return t.outcome;
    }
    // The write error was provoked by onWrite after the last announced byte had been delivered, so
    // the body is whole.
    if (t.overrun) {
        t.outcome.end = HttpEnd::Done;
    } else if (!t.lengthKnown || t.outcome.length < 0) {
        t.outcome.end = HttpEnd::NoLength;
        // When the length was read but is -1, rc is merely the write error caused by stopping, so
        // the real reason is given instead.
        t.outcome.detail = t.lengthKnown ? "the server announced no Content-Length" : curl_easy_strerror(rc);
    } else {
        t.outcome.end = HttpEnd::Failed;
        t.outcome.detail = curl_easy_strerror(rc);
    }
    // From here only the text is replaced; the end chosen above stands.
    if (rc == CURLE_OPERATION_TIMEDOUT)
        t.outcome.detail = "the server sent nothing for " + std::to_string(stallSeconds) + " s";
    else if (rc == CURLE_UNSUPPORTED_PROTOCOL || rc == CURLE_TOO_MANY_REDIRECTS)
        t.outcome.detail = "a redirect to an address that is not allowed (" + std::string(curl_easy_strerror(rc)) + ")";
    return t.outcome;
}

bool IsTrustedTransport(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
    // With no flags set, an address lacking a scheme, such as "example.com/x", is refused rather
    // than guessed at.
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
    char* scheme = nullptr;
    char* host = nullptr;
    bool trusted = false;
    if (curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        const std::string s = scheme, h = host;
        // 127.x.y.z as a number, not a name that merely starts so ("127.example.com").
        const bool v4 = h.rfind("127.", 0) == 0 && h.find_first_not_of("0123456789.") == std::string::npos;
        // libcurl returns an IPv6 host with its brackets, so they belong in the comparison.
        const bool loopback = h == "localhost" || h == "[::1]" || v4;
        trusted = s == "https" || (s == "http" && loopback);
    }
    // Outside the condition because the scheme may have been allocated although the host failed;
    // curl_free accepts null.
    curl_free(scheme);
    curl_free(host);
    return trusted;
}

Result<std::string> FetchText(const std::string& url, const std::string& agent, size_t maxBytes) {
    std::string body;
    HttpSink sink;
    // The limit is tested on the announced length, and HttpGet never passes on more than that, so
    // body cannot outgrow maxBytes. By default 1048576 bytes are accepted and 1048577 cancel.
    sink.onLength = [&](int64_t length) { return length <= static_cast<int64_t>(maxBytes); };
    sink.onBlock = [&](const char* data, size_t size) {
        body.append(data, size);
        return true;
    };
    HttpOutcome out = HttpGet(url, agent, sink);
    switch (out.end) {
    case HttpEnd::Done:
    case HttpEnd::Failed: // what arrived, at most the announced length
        // 300 bytes of an announced 1000 are returned as a normal result; with none received it
        // becomes an error carrying libcurl's reason.
        if (out.end == HttpEnd::Failed && out.received == 0) break;
        return body;
    // Only onLength can cancel here, so this end always means the length was over the limit.
    case HttpEnd::Cancelled:
        return makeError("Can not updating, please check your network connection!", "the answer is too long");
    case HttpEnd::NoLength:
        break;
    }
    return makeError("Can not updating, please check your network connection!", out.detail);
}

} // namespace clipmoth::options
