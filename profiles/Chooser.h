#pragma once
// The profile chooser without its widgets: the profile bar's state, every page with its
// pictures, the panel's mouse, wheel and keyboard handling, the recent profiles and applying a
// chosen profile to the source list. The bar and panel widgets forward events here and paint
// what this holds.
// Thread: the interface thread (the source list, the panel and the settings are only touched
// there).
#include "profiles/Format.h"
#include "profiles/Panel.h"
#include "profiles/Sprites.h"
#include "sources/DVDItem.h"

#include <array>
#include <functional>
#include <string>

namespace clipmoth::profiles {

constexpr int kRecentCount = 16;
using RecentSlots = std::array<int, kRecentCount>; // Recent_1 first; -1 = empty

// Where the chooser keeps its choices: the settings file's ProFiles (Default, Recent_1 to
// Recent_16) and LastClick (Root, Subitem) keys, read and written at once.
class ChoiceStore {
public:
    virtual ~ChoiceStore() = default;
    virtual int defaultProfile() const = 0;
    virtual void setDefaultProfile(int p) = 0;
    virtual int recent(int slot) const = 0; // slot 1..16, -1 = empty
    virtual void setRecent(int slot, int p) = 0;
    virtual void setLastClickRoot(const std::string& caption) = 0;
    virtual void setLastClickSubitem(int p) = 0;
};

// The store over a settings object with those accessors (the program's Settings).
template <class S> class SettingsChoiceStore final : public ChoiceStore {
public:
    explicit SettingsChoiceStore(S& settings) : m_s(settings) {}
    int defaultProfile() const override { return m_s.defaultProfile(); }
    void setDefaultProfile(int p) override { m_s.setDefaultProfile(p); }
    int recent(int slot) const override { return m_s.recent(slot); }
    void setRecent(int slot, int p) override { m_s.setRecent(slot, p); }
    void setLastClickRoot(const std::string& caption) override { m_s.setLastClickRoot(caption); }
    void setLastClickSubitem(int p) override { m_s.setLastClickSubitem(p); }

private:
    S& m_s;
};

// The recent list after choosing profile p: every slot moves one down (the last one is
// dropped), an old entry of p becomes an empty slot where it lands, and p goes first.
RecentSlots ShiftRecent(const RecentSlots& slots, int p);

// What a person reads under the pictures: "Nokia Lumia 920 - 1280x768, H.264 + AAC". Audio-only
// profiles give only the audio codec; a size of -1 reads "source size".
std::string ProfileCaption(const TFormat& p);
// The short name written under a picture whose icon stands for several profiles of a page
// ("Nokia Lumia 920 (720p)" gives "Lumia 920 (720p)", "MP4 Video (H.264/AAC)" gives
// "MP4 (H.264/AAC)", "Other phones, 3GP (352x288)" gives "3GP (352x288)").
std::string ShortProfileName(const std::string& name);
// The display name of an encoder of the catalogue ("H264" gives "H.264", "aac" gives "AAC").
std::string CodecDisplayName(const std::string& encoder);

// The chooser canvas and its parts, in canvas pixels.
struct ChooserGeometry {
    static constexpr int kCanvasWidth = 852;
    static constexpr int kCanvasHeight = 296;
    static constexpr int kPanelWidth = 868;
    static constexpr int kPanelHeight = 306;
    static constexpr int kCanvasLeft = 8; // Menu_Canvas inside PRO_MENU
    static constexpr int kCanvasTop = 8;
    // Thirteen tabs share the canvas width: tab i spans [TabLeft(i), TabLeft(i + 1)), 65 or 66
    // pixels wide.
    static constexpr int TabLeft(int i) { return i * kCanvasWidth / kCategoryCount; }
    static constexpr int kTabHeight = 30;
    static constexpr int kFrameBottom = kCanvasHeight - 20; // the frame's lower edge
    static constexpr int kCaptionX = 5;
    static constexpr int kCaptionY = 280;
    // The pictures show between the tabs and the frame's lower edge; a longer page scrolls.
    static constexpr int kViewTop = kTabHeight + 1;
    static constexpr int kViewBottom = kFrameBottom;
    static constexpr int kPageMargin = 9; // below the last row when scrolled to the end
    // The thin scroll bar at the right of a long page: track and the area that takes the mouse.
    static constexpr int kBarLeft = 838;
    static constexpr int kBarWidth = 6;
    static constexpr int kBarTop = kViewTop + 6;
    static constexpr int kBarBottom = kViewBottom - 6;
    static constexpr int kBarHitLeft = 830;
    static constexpr int kBarHitRight = 850;
    static constexpr int kWheelStep = 60; // pixels per wheel notch
    static constexpr int kPicturesPerRow = 8;
};

enum class MouseButton { Left, Right, Middle };
enum class ChooserKey { Left, Right, Up, Down, Home, End, Enter, Escape, NextTab, PreviousTab };

// The profile bar's background looks.
enum class BarLook { Normal = 0, Hover = 1, Startup = 3 };

class ProfileChooser {
public:
    // What the chooser asks of its owner.
    struct Host {
        // The message of a refused action ("Please click ..." when the list is empty).
        std::function<void(const std::string&)> showMessage;
        // True while the wait window shows: the bar ignores presses then.
        std::function<bool()> waitShowing;
        // A profile was applied: the items and the panel lists changed (the owner mirrors the
        // lists into its combo boxes with TrackListFilling set and repaints the source list).
        std::function<void(int profileIndex)> profileApplied;
        // The panel opened or closed (the owner shows or hides it and runs the tick timer).
        std::function<void(bool open)> panelOpenChanged;
        // False for a profile this program cannot make (no encoder for it in the libraries):
        // it is left off its page and the recent page. Empty: every profile is offered.
        std::function<bool(int profileIndex)> offered;
    };

    static constexpr int kPageCount = kCategoryCount;
    static constexpr int kStartPage = 1;

    // Builds the pages from the catalogue and the recent slots, and takes the current
    // profile from ProFiles/Default (an index outside the catalogue gives profile 0).
    // hasIcon tells which icon names have a picture; one without gets a 0 x 0 picture, which is
    // never hovered and so cannot be chosen. Null: the names the program pictures.
    ProfileChooser(Catalogue& catalogue, ChoiceStore& settings, sources::SourceList& list, PanelModel& panel,
                   Host host, std::function<bool(const std::string&)> hasIcon = {});

    // The owner's callbacks, for an owner that creates its widgets after the chooser.
    Host& host() { return m_host; }
    const Catalogue& catalogue() const { return m_catalogue; }

    // The profile bar.
    int currentProfile() const { return m_current; }
    int currentCategory() const { return m_currentCategory; }
    const std::string& currentName() const { return m_currentName; }
    BarLook barLook() const { return m_barLook; }
    void barMouseEnter();
    void barMouseLeave();
    void barMouseDown(MouseButton button); // opens the panel
    void barMouseUp(MouseButton button);

    // The panel.
    bool isOpen() const { return m_open; }
    void open(); // as a press on the bar, without the button check
    // Hides the panel, stops the ticks and forgets that the mouse was over it; also used when a
    // batch starts.
    void close();
    int currentPage() const { return m_page; }
    const TMYPages& page(int i) const { return m_pages.at(static_cast<size_t>(i)); }
    TMYPages& page(int i) { return m_pages.at(static_cast<size_t>(i)); }
    const TMYPages& current() const { return page(m_page); }
    // Makes page i current (as a click on its tab); a different page restarts its opening.
    void selectPage(int i);

    // The handlers, in canvas coordinates. Each returns true when the panel needs a repaint.
    bool canvasMouseMove(int x, int y);
    bool canvasMouseDown(int x, int y, MouseButton button);
    bool canvasMouseUp();
    void frameMouseMove();   // the mouse over the panel's frame, outside the canvas
    bool tick();             // one step of the animation timer
    bool wheel(int notches); // positive scrolls up, as a wheel turned away from the person
    bool key(ChooserKey k);
    bool menuEntered() const { return m_menuEntered; }

    // Scrolling of the current page: the offset in pixels (0 at the top) and its greatest value.
    int scrollOffset() const { return m_scroll; }
    int maxScroll() const;
    bool setScroll(int offset);
    // The thin scroll bar's thumb (canvas coordinates); empty when the page does not scroll.
    SpriteRect scrollThumb() const;
    // The page point under a canvas point inside the picture area, or false outside it.
    bool toPage(int x, int y, int& px, int& py) const;

    // The caption of the hovered picture of the current page, "" when none.
    std::string hoverCaption() const;

    // Applies profile p to every item, reloads the panel, updates the bar, stores the choice
    // and, for a new profile, the recent list. False (nothing changes) when p is not in the
    // catalogue or the list is empty.
    bool apply(int p);

    // The recent slots as stored.
    RecentSlots recentSlots() const;

private:
    void buildPage(int pageIndex, const std::vector<int>& profiles);
    void rebuildRecentPage();
    void setCurrentProfile(int p);
    bool moveHover(ChooserKey k);
    void scrollIntoView(const TSprite& s);
    bool applyHovered();

    Catalogue& m_catalogue;
    ChoiceStore& m_settings;
    sources::SourceList& m_list;
    PanelModel& m_panel;
    Host m_host;
    std::function<bool(const std::string&)> m_hasIcon;

    std::array<TMYPages, kPageCount> m_pages;
    int m_page = kStartPage;
    int m_scroll = 0;
    bool m_open = false;
    bool m_menuEntered = false;
    bool m_dragging = false;
    int m_dragGrab = 0; // where in the thumb the scroll bar was grabbed

    int m_current = 0;
    int m_currentCategory = 0;
    std::string m_currentName;
    BarLook m_barLook = BarLook::Startup;
};

} // namespace clipmoth::profiles
