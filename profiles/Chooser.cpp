/*
 * Runs the profile chooser without drawing it: mouse, wheel and key events come in, and the open
 * state, page, scroll offset and hovered picture change. Page 0 is built from the recent slots in
 * the settings, the other pages from the catalogue's categories. Each picture carries its profile
 * index as its tag; a click or Enter hands that tag to apply, which changes the items, stores the
 * choice and tells the host. One scroll offset serves whichever page is showing, so it starts
 * again at 0 on a page change.
 */
#include "profiles/Chooser.h"

#include "profiles/ApplyProfile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

namespace clipmoth::profiles {

namespace {

// Size given to a picture whose icon exists; a profile without one gets 0 by 0, and the keyboard
// code takes a width of 0 as "cannot be chosen".
constexpr int kPictureWidth = 82;
constexpr int kPictureHeight = 107;
constexpr int kGrowth = 5; // a hovered picture grows by this much on every side

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool isKnownIcon(const std::string& name) {
    const auto& names = KnownIconNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

// Puts p in front and moves the others back by one, dropping the last. An older entry of p becomes
// -1 and its gap is not closed: with three slots, {4, 7, 2} and p = 7 give {7, 4, -1}.
RecentSlots ShiftRecent(const RecentSlots& slots, int p) {
    RecentSlots out = slots;
    for (int k = kRecentCount - 1; k >= 1; --k)
        out[k] = slots[k - 1] == p ? -1 : slots[k - 1];
    out[0] = p;
    return out;
}

// Matching ignores case, but an encoder not in the table comes back exactly as it was given.
std::string CodecDisplayName(const std::string& encoder) {
    static const std::pair<const char*, const char*> names[] = {
        {"h264", "H.264"},        {"avc1", "H.264"},        {"libx264", "H.264"},    {"mpeg4", "MPEG-4"},
        {"xvid", "Xvid"},         {"libxvid", "Xvid"},      {"divx", "DivX"},        {"dvvideo", "DV"},
        {"flv", "Sorenson"},      {"h263", "H.263"},        {"libtheora", "Theora"}, {"libvpx", "VP8"},
        {"mpeg1video", "MPEG-1"}, {"mpeg2video", "MPEG-2"}, {"wmv2", "WMV 8"},       {"rv10", "RealVideo"},
        {"rv20", "RealVideo"},    {"aac", "AAC"},           {"libfaac", "AAC"},      {"ac3", "AC-3"},
        {"flac", "FLAC"},         {"libvorbis", "Vorbis"},  {"vorbis", "Vorbis"},    {"mp2", "MP2"},
        {"mp3", "MP3"},           {"libmp3lame", "MP3"},    {"pcm_s16be", "PCM"},    {"pcm_s16le", "PCM"},
        {"wmav2", "WMA"},         {"dca", "DTS"},           {"hevc", "HEVC"},        {"libx265", "HEVC"},
        {"av1", "AV1"},           {"libsvtav1", "AV1"},     {"libaom-av1", "AV1"},   {"librav1e", "AV1"},
        {"vp9", "VP9"},           {"libvpx-vp9", "VP9"},    {"opus", "Opus"},        {"libopus", "Opus"},
    };
    const std::string key = lower(encoder);
    for (const auto& [from, to] : names)
        if (key == from) return to;
    return encoder;
}

// Cuts a name down to what tells it apart under a shared icon: everything up to the first ", "
// goes, then the whole words " Video" and " Audio". "Phone X, MPEG-4 Video" becomes "MPEG-4",
// while " Videos" would stay because a letter follows the match.
std::string ShortProfileName(const std::string& name) {
    std::string s = name;
    if (s.rfind("Nokia ", 0) == 0) s.erase(0, 6);
    if (const size_t comma = s.find(", "); comma != std::string::npos) s.erase(0, comma + 2);
    for (const char* word : {" Video", " Audio"}) {
        const size_t len = std::strlen(word);
        // After an erase the search resumes at the same position, so a repeated word is caught
        // too; after a longer word it resumes past the match, otherwise the loop would find it
        // again forever.
        for (size_t at = s.find(word); at != std::string::npos; at = s.find(word, at)) {
            const size_t end = at + len;
            if (end == s.size() || s[end] == ' ')
                s.erase(at, len);
            else
                at = end;
        }
    }
    return s;
}

std::string ProfileCaption(const TFormat& p) {
    // Both conditions are needed: a profile with no video encoder but a non-zero width still gets
    // its size shown.
    const bool audioOnly = p.VideoEncoder.empty() && p.Width == 0;
    std::string size;
    if (!audioOnly) {
        // A negative width reads as "source size"; a zero width, or a positive one without a
        // height, adds no size. With 640 by 480, libx264 and aac, a profile named "Clip" reads
        // "Clip - 640x480, H.264 + AAC".
        if (p.Width > 0 && p.Height > 0)
            size = std::to_string(p.Width) + "x" + std::to_string(p.Height);
        else if (p.Width < 0)
            size = "source size";
    }
    std::string codecs;
    if (!audioOnly && !p.VideoEncoder.empty()) codecs = CodecDisplayName(p.VideoEncoder);
    if (!p.AudioEncoder.empty()) {
        if (!codecs.empty()) codecs += " + ";
        codecs += CodecDisplayName(p.AudioEncoder);
    }
    std::string details = size;
    if (!size.empty() && !codecs.empty()) details += ", ";
    details += codecs;
    return details.empty() ? p.Name : p.Name + " - " + details;
}

ProfileChooser::ProfileChooser(Catalogue& catalogue, ChoiceStore& settings, sources::SourceList& list,
                               PanelModel& panel, Host host, std::function<bool(const std::string&)> hasIcon)
    : m_catalogue(catalogue), m_settings(settings), m_list(list), m_panel(panel), m_host(std::move(host)),
      m_hasIcon(hasIcon ? std::move(hasIcon) : isKnownIcon) {
    // Each tab ends where the next begins, so TabLeft is also asked for the position one past the
    // last tab.
    for (int i = 0; i < kPageCount; ++i) {
        TMYPages& pg = m_pages[static_cast<size_t>(i)];
        pg.X = ChooserGeometry::TabLeft(i);
        pg.Y = 0;
        pg.Width = ChooserGeometry::TabLeft(i + 1) - pg.X;
        pg.Height = ChooserGeometry::kTabHeight;
        pg.Caption = kCategoryNames[i];
    }
    rebuildRecentPage();
    // Starts at 1 because page 0 belongs to the recent profiles. Without an offered hook no
    // profile is held back.
    for (int pageIndex = 1; pageIndex < kPageCount; ++pageIndex) {
        std::vector<int> profiles;
        for (int p = 0; p < m_catalogue.count(); ++p)
            if (m_catalogue.at(p).Category == pageIndex && (!m_host.offered || m_host.offered(p)))
                profiles.push_back(p);
        buildPage(pageIndex, profiles);
    }
    m_page = kStartPage;
    page(m_page).Selected = true;
    setCurrentProfile(StartupProfileIndex(m_settings.defaultProfile(), m_catalogue.count()));
    m_barLook = BarLook::Startup;
}

void ProfileChooser::buildPage(int pageIndex, const std::vector<int>& profiles) {
    TSpriteEngine& engine = page(pageIndex).Engine;
    engine.clear();
    // An icon that stands for several profiles of the page shows each profile's short name.
    std::map<std::string, int> uses;
    // The uses are counted before any picture is made, because the first picture with a shared
    // icon already needs its short label.
    for (int p : profiles)
        ++uses[m_catalogue.at(p).Icon];
    for (size_t n = 0; n < profiles.size(); ++n) {
        const int p = profiles[n];
        const TFormat& f = m_catalogue.at(p);
        // The place follows the position in the list, so a profile without an icon still takes up
        // a place and leaves a gap on the page.
        const PicturePlace at = PicturePosition(static_cast<int>(n));
        const bool pictured = m_hasIcon(f.Icon);
        auto player = std::make_unique<TPlayer>(f.Icon, at.x, at.y, pictured ? kPictureWidth : 0,
                                                pictured ? kPictureHeight : 0, p, f.Name);
        if (uses[f.Icon] > 1) player->label = ShortProfileName(f.Name);
        engine.add(std::move(player));
    }
}

RecentSlots ProfileChooser::recentSlots() const {
    RecentSlots slots;
    // The settings number the recent entries from 1, the slots from 0.
    for (int k = 0; k < kRecentCount; ++k)
        slots[static_cast<size_t>(k)] = m_settings.recent(k + 1);
    return slots;
}

// Reads the stored slots afresh, so new values must be in the settings before this is called.
void ProfileChooser::rebuildRecentPage() {
    const RecentSlots slots = recentSlots();
    std::vector<int> recent =
        UsableRecentProfiles(std::vector<int>(slots.begin(), slots.end()), m_catalogue.count());
    if (m_host.offered) std::erase_if(recent, [this](int p) { return !m_host.offered(p); });
    buildPage(0, recent);
}

// An index outside the catalogue is still stored, but category and name then keep their previous
// values.
void ProfileChooser::setCurrentProfile(int p) {
    m_current = p;
    if (m_catalogue.contains(p)) {
        m_currentCategory = m_catalogue.at(p).Category;
        m_currentName = m_catalogue.at(p).Name;
    }
}

void ProfileChooser::barMouseEnter() {
    m_barLook = BarLook::Hover;
}
void ProfileChooser::barMouseLeave() {
    m_barLook = BarLook::Normal;
}

void ProfileChooser::barMouseDown(MouseButton button) {
    if (button == MouseButton::Right) return;
    // Host callbacks are optional, so each is tested before it is called.
    if (m_host.waitShowing && m_host.waitShowing()) return;
    if (m_list.empty()) {
        if (m_host.showMessage) m_host.showMessage("Please click \"Load DVD or Load Video\" to start.");
        return;
    }
    open();
}

void ProfileChooser::barMouseUp(MouseButton button) {
    if (button == MouseButton::Right || m_list.empty()) return;
    if (m_host.waitShowing && m_host.waitShowing()) return;
    m_barLook = BarLook::Hover;
}

// Reopens on the page shown last, but from the top and with no picture hovered.
void ProfileChooser::open() {
    m_open = true;
    m_scroll = 0;
    m_dragging = false;
    TSpriteEngine& engine = page(m_page).Engine;
    for (int i = 0; i < engine.count(); ++i)
        engine.at(i).hovered = false;
    engine.Reset();
    if (m_host.panelOpenChanged) m_host.panelOpenChanged(true);
}

// May be called when already closed: the state is reset again, but the host hears only of a real
// change from open to closed.
void ProfileChooser::close() {
    const bool wasOpen = m_open;
    m_open = false;
    m_menuEntered = false;
    m_dragging = false;
    if (wasOpen && m_host.panelOpenChanged) m_host.panelOpenChanged(false);
}

void ProfileChooser::selectPage(int i) {
    if (i < 0 || i >= kPageCount) return;
    for (auto& pg : m_pages)
        pg.Selected = false;
    // Choosing the page already showing keeps its scroll position and does not restart its
    // pictures.
    if (i != m_page) {
        m_page = i;
        m_scroll = 0;
        page(i).Engine.Reset();
    }
    page(i).Selected = true;
}

// Turns a canvas point into a page point by adding the scroll offset to y. Outside the view it
// returns false and leaves px and py untouched, so pictures scrolled out of sight cannot be hit.
bool ProfileChooser::toPage(int x, int y, int& px, int& py) const {
    if (y < ChooserGeometry::kViewTop || y >= ChooserGeometry::kViewBottom) return false;
    if (x < 0 || x >= ChooserGeometry::kCanvasWidth) return false;
    px = x;
    py = y + m_scroll;
    return true;
}

// At offset 0 page and canvas coordinates agree, so the content's bottom can be compared with the
// view's directly: a bottom of 500 with the margin and a view ending at 400 allow 100.
int ProfileChooser::maxScroll() const {
    const int bottom = current().Engine.contentBottom() + ChooserGeometry::kPageMargin;
    return std::max(0, bottom - ChooserGeometry::kViewBottom);
}

// Every change of offset by mouse, wheel or keyboard ends here and is clamped, so callers may pass
// values out of range. True means the picture has to move.
bool ProfileChooser::setScroll(int offset) {
    const int clamped = std::clamp(offset, 0, maxScroll());
    if (clamped == m_scroll) return false;
    m_scroll = clamped;
    return true;
}

// An empty rectangle means there is nothing to scroll, which also keeps the division by most away
// from zero. With a track of 200, a view of 300 and 100 to scroll, the thumb is 200 * 300 / 400 =
// 150 long; at offset 50 it sits 50 * 50 / 100 = 25 below the bar's top.
SpriteRect ProfileChooser::scrollThumb() const {
    const int most = maxScroll();
    if (most <= 0) return {};
    const int track = ChooserGeometry::kBarBottom - ChooserGeometry::kBarTop;
    const int view = ChooserGeometry::kViewBottom - ChooserGeometry::kViewTop;
    const int length = std::max(24, track * view / (view + most));
    const int top = ChooserGeometry::kBarTop + (track - length) * m_scroll / most;
    return {ChooserGeometry::kBarLeft, top, ChooserGeometry::kBarLeft + ChooserGeometry::kBarWidth,
            top + length};
}

bool ProfileChooser::canvasMouseMove(int x, int y) {
    m_menuEntered = true;
    // Dragging comes first so that the thumb keeps following the mouse over the tabs. The offset
    // is the thumb formula turned round: a thumb 25 below the bar's top, with 50 of travel and 100
    // to scroll, gives 50.
    if (m_dragging) {
        const SpriteRect thumb = scrollThumb();
        const int travel = (ChooserGeometry::kBarBottom - ChooserGeometry::kBarTop) - thumb.height();
        if (travel > 0) setScroll((y - m_dragGrab - ChooserGeometry::kBarTop) * maxScroll() / travel);
        return true;
    }
    const TMYPages& first = m_pages.front();
    const TMYPages& last = m_pages.back();
    if (first.X < x && x < last.X + last.Width && first.Y < y && y < first.Y + first.Height) {
        for (auto& pg : m_pages)
            pg.Hovered = pg.contains(x, y);
        return true;
    }
    for (auto& pg : m_pages)
        pg.Hovered = false;
    int px = -1, py = -1;
    if (!toPage(x, y, px, py)) px = py = -1;
    page(m_page).Engine.UpdateHover(px, py);
    return true;
}

bool ProfileChooser::canvasMouseDown(int x, int y, MouseButton /*button*/) {
    const TMYPages& first = m_pages.front();
    const TMYPages& last = m_pages.back();
    if (first.X < x && x < last.X + last.Width && first.Y < y && y < first.Y + first.Height) {
        for (int i = 0; i < kPageCount; ++i)
            if (page(i).contains(x, y)) selectPage(i);
        page(m_page).Selected = true; // a press on a border between two tabs keeps the page
        return true;
    }
    // The bar reacts over a wider strip than it is drawn in, and only when the page can scroll;
    // otherwise the press goes on to the pictures.
    if (maxScroll() > 0 && x >= ChooserGeometry::kBarHitLeft && x <= ChooserGeometry::kBarHitRight &&
        y >= ChooserGeometry::kViewTop && y < ChooserGeometry::kViewBottom) {
        SpriteRect thumb = scrollThumb();
        if (y < thumb.top || y >= thumb.bottom) {
            // A press on the track brings the thumb's middle under the mouse.
            const int travel = (ChooserGeometry::kBarBottom - ChooserGeometry::kBarTop) - thumb.height();
            const int top = y - thumb.height() / 2 - ChooserGeometry::kBarTop;
            setScroll(travel > 0 ? top * maxScroll() / travel : 0);
            // The thumb is measured again because clamping may have stopped it short of the mouse;
            // the grab distance must fit where it really is, or it would jump on the next move.
            thumb = scrollThumb();
        }
        m_dragging = true;
        m_dragGrab = y - thumb.top;
        return true;
    }
    int px = -1, py = -1;
    if (!toPage(x, y, px, py)) px = py = -1;
    TSpriteEngine& engine = page(m_page).Engine;
    // Hover is worked out again from the press itself, since the last move or a key may have left
    // another picture hovered.
    engine.UpdateHover(px, py);
    const int hovered = engine.hoveredIndex();
    if (hovered < 0) return true;
    // The tag is passed by value and the picture is not used afterwards, because apply may rebuild
    // the recent page and remove it.
    if (!m_list.empty() && apply(engine.at(hovered).tag)) close();
    return true;
}

bool ProfileChooser::canvasMouseUp() {
    m_dragging = false;
    // A press that closed the panel may be followed by moves that set m_menuEntered again;
    // clearing it on release gives the next opening a fresh start.
    if (!m_open) m_menuEntered = false;
    return false;
}

// A move over the frame closes the panel only after the mouse has been on the canvas, so the way
// from the bar to the panel does not close it. A thumb drag may stray outside.
void ProfileChooser::frameMouseMove() {
    if (m_menuEntered && !m_dragging) close();
}

bool ProfileChooser::tick() {
    if (!m_open) return false;
    return page(m_page).Engine.Move();
}

bool ProfileChooser::wheel(int notches) {
    // Positive notches lower the offset, towards the top of the page.
    return setScroll(m_scroll - notches * ChooserGeometry::kWheelStep);
}

bool ProfileChooser::key(ChooserKey k) {
    switch (k) {
    case ChooserKey::Escape:
        close();
        return true;
    case ChooserKey::NextTab:
        selectPage((m_page + 1) % kPageCount);
        return true;
    case ChooserKey::PreviousTab:
        // Adding kPageCount - 1 instead of subtracting 1 keeps the remainder from going negative
        // on page 0.
        selectPage((m_page + kPageCount - 1) % kPageCount);
        return true;
    case ChooserKey::Enter:
        return applyHovered();
    default:
        return moveHover(k);
    }
}

bool ProfileChooser::moveHover(ChooserKey k) {
    TSpriteEngine& engine = page(m_page).Engine;
    const int n = engine.count();
    if (n == 0) return false;
    constexpr int row = ChooserGeometry::kPicturesPerRow;
    const int from = engine.hoveredIndex();
    // Nothing under the mouse: End starts from the last picture, every other key from the first.
    int to = k == ChooserKey::End ? n - 1 : 0;
    if (from >= 0) {
        to = from;
        switch (k) {
        case ChooserKey::Left:
            to = std::max(0, from - 1);
            break;
        case ChooserKey::Right:
            to = std::min(n - 1, from + 1);
            break;
        case ChooserKey::Up:
            if (from >= row) to = from - row;
            break;
        case ChooserKey::Home:
            to = 0;
            break;
        case ChooserKey::End:
            to = n - 1;
            break;
        // With four pictures in a row and ten in all, Down from 7 gives min(9, 11) = 9, while from
        // 8, already in the last row, it stays.
        case ChooserKey::Down:
            // Down from a row above a short last row lands on that row's last picture.
            if (from / row < (n - 1) / row) to = std::min(n - 1, from + row);
            break;
        default:
            break;
        }
    }
    // Pictures without an icon cannot be chosen: pass over them, or stay.
    const int step = (k == ChooserKey::Left || k == ChooserKey::Up || k == ChooserKey::End) ? -1 : 1;
    while (to >= 0 && to < n && engine.at(to).w() <= 0)
        to += step;
    // No picture that can be chosen lies in that direction: keep the hovered one, or report the
    // key as unhandled when there was none.
    if (to < 0 || to >= n) {
        if (from < 0) return false;
        to = from;
    }
    for (int i = 0; i < n; ++i)
        engine.at(i).hovered = i == to;
    scrollIntoView(engine.at(to));
    return true;
}

// kGrowth leaves room for the enlarged hovered picture. Going up, the picture's row lands where
// the first row sits at offset 0; going down, its bottom plus the margin meets the view's bottom.
void ProfileChooser::scrollIntoView(const TSprite& s) {
    if (s.y() - kGrowth - m_scroll < ChooserGeometry::kViewTop)
        setScroll(s.y() - PicturePosition(0).y);
    else if (s.y() + s.h() + kGrowth - m_scroll > ChooserGeometry::kViewBottom)
        setScroll(s.y() + s.h() + ChooserGeometry::kPageMargin - ChooserGeometry::kViewBottom);
}

// True means the key was used, even when apply refused; the panel closes only after a successful
// apply.
bool ProfileChooser::applyHovered() {
    TSpriteEngine& engine = page(m_page).Engine;
    const int hovered = engine.hoveredIndex();
    if (hovered < 0 || engine.at(hovered).w() <= 0) return false;
    if (apply(engine.at(hovered).tag)) close();
    return true;
}

std::string ProfileChooser::hoverCaption() const {
    const TSpriteEngine& engine = current().Engine;
    const int hovered = engine.hoveredIndex();
    if (hovered < 0) return {};
    const TSprite& s = engine.at(hovered);
    return m_catalogue.contains(s.tag) ? ProfileCaption(m_catalogue.at(s.tag)) : s.caption;
}

// Items and panel come first, so a refusal leaves settings and current profile as they were. The
// host is told last, when everything is stored.
bool ProfileChooser::apply(int p) {
    if (!m_catalogue.contains(p) || m_list.empty()) return false;
    // The one place the chooser changes the items and the panel.
    if (!ApplyProfile(m_list, m_catalogue, p, m_panel)) return false;

    const int previous = m_current;
    setCurrentProfile(p);
    // setCurrentProfile is wanted here for the category and name. The old index is put back so
    // that the comparison below can still tell a new choice from a repeated one, which leaves the
    // default and the recent slots alone.
    m_current = previous;
    m_barLook = BarLook::Normal;

    m_settings.setLastClickRoot(current().Caption);
    m_settings.setLastClickSubitem(p);

    if (p != m_current) {
        m_current = p;
        m_settings.setDefaultProfile(p);
        // The shifted copy is complete before any slot is written, and the page is rebuilt only
        // after the last write because it reads the slots back from the settings.
        const RecentSlots shifted = ShiftRecent(recentSlots(), p);
        for (int k = 0; k < kRecentCount; ++k)
            m_settings.setRecent(k + 1, shifted[static_cast<size_t>(k)]);
        rebuildRecentPage();
    }
    if (m_host.profileApplied) m_host.profileApplied(p);
    return true;
}

} // namespace clipmoth::profiles
