/*
 * Runs one update check at a time and turns its outcome into calls on the view. start() fetches
 * the text on a worker thread and posts finish() to the owner's thread, where DecideCheck picks
 * the outcome and the view shows it. Because DecideCheck touches neither thread nor view, its
 * rules can be tried alone. The posted call holds `this`, so the object has to outlive it; join()
 * waits for the worker only.
 */
#include "options/UpdateCheck.h"

#include "options/Http.h"

#include <cmath>

namespace clipmoth::options {

CheckDecision DecideCheck(const Result<std::string>& manifestText, double currentVersion, CheckForm form) {
    CheckDecision d;
    const bool manual = form == CheckForm::Manual;
    if (!manifestText) {
        if (manual) {
            d.kind = CheckDecision::Kind::Tip;
            d.text = kMsgNetwork;
        }
        return d;
    }
    const Manifest m = ParseManifest(manifestText.value());
    if (!(m.version > currentVersion)) {
        if (manual) {
            d.kind = CheckDecision::Kind::Tip;
            d.text = kMsgNoUpdates;
        }
        return d;
    }
    if (!m.hasDownload) return d;
    // An offer with a link needs no file list. Unlike the two tips above, this one also appears in
    // an automatic check.
    if (!m.hasLink && (!m.complete || m.files.empty())) {
        // A file list that breaks off (no "<end>", a URL without its destination) or is empty.
        d.kind = CheckDecision::Kind::Tip;
        d.text = kMsgServerUnavailable;
        return d;
    }
    d.kind = CheckDecision::Kind::Offer;
    d.text = m.message;
    d.hasLink = m.hasLink;
    d.link = m.link;
    d.files = m.files;
    return d;
}

UpdateCheck::UpdateCheck(UpdateView& view, Post post, std::string agent)
    : m_view(view), m_post(std::move(post)), m_agent(std::move(agent)) {}

UpdateCheck::~UpdateCheck() {
    join();
}

void UpdateCheck::join() {
    if (m_worker.joinable()) m_worker.join();
}

void UpdateCheck::start(const std::string& url, CheckForm form, double currentVersion) {
    if (m_running) return;
    // The last worker may still be returning from m_post, and assigning to a joinable std::thread
    // would end the program.
    join();
    m_running = true;
    m_view.setChecking(true);
    m_worker = std::thread([this, url, form, currentVersion] {
        Result<std::string> text = IsTrustedTransport(url)
                                        ? FetchText(url, m_agent)
                                        : Result<std::string>(makeError(kMsgNetwork, url + ": the update address must use https"));
        m_post([this, text = std::move(text), form, currentVersion] { finish(text, form, currentVersion); });
    });
}

void UpdateCheck::finish(const Result<std::string>& text, CheckForm form, double currentVersion) {
    const CheckDecision d = DecideCheck(text, currentVersion, form);
    // The busy state ends before a dialog opens, so a new check is not blocked while the answer is
    // awaited.
    m_view.setChecking(false);
    m_running = false;
    switch (d.kind) {
    case CheckDecision::Kind::Stop:
        break;
    case CheckDecision::Kind::Tip:
        m_view.showTip(d.text);
        break;
    case CheckDecision::Kind::Offer:
        if (!m_view.askOkCancel(d.text)) break;
        if (d.hasLink) {
            if (IsWebAddress(d.link)) m_view.openWebAddress(d.link);
            break;
        }
        m_view.showDownload(d.files);
        break;
    }
}

std::string ProgressLabel(int index, int count) {
    return "[" + std::to_string(index) + "/" + std::to_string(count) + "]";
}

// 2 of 3 is 66.67 and gives "67 %"; a position beyond the maximum gives more than 100.
std::string PercentText(int64_t position, int64_t maximum) {
    long percent =
        maximum > 0 ? std::lround(static_cast<double>(position) / static_cast<double>(maximum) * 100.0) : 0;
    return std::to_string(percent) + " %";
}

} // namespace clipmoth::options
