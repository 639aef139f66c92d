// The edit dialog's two pages: the crop edits and the twelve effect tabs with the mirror
// switches, and the reset and close buttons beside them.
#include "controls/ImageButton.h"
#include "controls/Look.h"
#include "edit/EffectTable.h"
#include "edit/ui/EditDialog.h"
#include "edit/ui/EditWidgets.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>

namespace clipmoth::edit::ui {

namespace look = controls::look;

namespace {

constexpr int kTabRow = 442;
constexpr QRect kPages{10, 472, 576, 126};

// Text and object names for one effect's tab. A row's place in the table is the effect's number:
// the same index picks its range, its slider and number box, and goes to setEffect() and effect(),
// so moving a row here alone would join a caption to another effect.
struct EffectTab {
    // Kept untranslated and passed through tr() while the page is built.
    const char* caption;
    const char* slider;
    const char* edit;
};
// In EffectSettings() order.
constexpr EffectTab kTabs[12] = {
    {"Brightness", "bsSkinSlider1", "bsSkinNumericEdit1"},
    {"Contrast", "bsSkinSlider3", "Edit3"},
    {"Saturation", "bsSkinSlider4", "Edit4"},
    {"Mosaic", "bsSkinSlider2", "bsSkinNumericEdit2"},
    {"Blur", "bsSkinSlider5", "Edit5"},
    {"Sharpen", "bsSkinSlider6", "edit6"},
    {"Emboss", "bsSkinSlider7", "edit7"},
    {"Noise", "bsSkinSlider8", "edit8"},
    {"Old Film", "bsSkinSlider9", "edit9"},
    {"Red", "bsSkinSlider10", "edit10"},
    {"Green", "bsSkinSlider11", "edit11"},
    {"Blue", "bsSkinSlider12", "edit12"},
};

} // namespace

// Makes the two tab buttons, the stack they switch and the buttons to its right. The stack has to
// exist before the two page builders run, since both use it as parent and add their page to it.
void EditDialog::buildPages() {
    const int F = static_cast<int>(look::ButtonStyle::Flat);
    m_cropTab =
        makeButton("crop_tab", tr("Crop"), tr("Crop"), int(look::Icon::Crop), F, {10, kTabRow, 110, 26});
    m_effectTab = makeButton("effect_tab", tr("Effects"), tr("Effects"), int(look::Icon::Effects), F,
                             {124, kTabRow, 110, 26});
    // A click only tells the session which page is wanted. The page itself changes in showCrop(),
    // which asks the session which one is active.
    connect(m_cropTab, &controls::TZebButton::clicked, this, [this] { m_session.chooseCropPage(); });
    connect(m_effectTab, &controls::TZebButton::clicked, this, [this] { m_session.chooseEffectPage(); });

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("PAGES"));
    m_pages->setGeometry(kPages);
    buildCropPage();
    buildEffectPage();

    m_flip = new QToolButton(this);
    m_flip->setObjectName(QStringLiteral("SpeedButton1"));
    m_flip->setAccessibleName(tr("Flip upside down"));
    m_flip->setText(tr("Flip"));
    m_mirror = new QToolButton(this);
    m_mirror->setObjectName(QStringLiteral("SpeedButton2"));
    m_mirror->setAccessibleName(tr("Mirror left to right"));
    m_mirror->setText(tr("Mirror"));
    int y = 476;
    const QString toggle =
        QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 4px; background: %2; color: %3; }"
                       "QToolButton:hover { border-color: %4; }"
                       "QToolButton:checked { background: %4; border-color: %4; color: white; }")
            .arg(look::qc(look::colour::kCardLine).name(), look::qc(look::colour::kCard).name(),
                 look::qc(look::colour::kText).name(), look::qc(look::colour::kAccent).name());
    // Two buttons 26 high at a step of 30, so they sit at 476 and 506 with a gap of 4.
    for (QToolButton* b : {m_flip, m_mirror}) {
        b->setCheckable(true);
        b->setStyleSheet(toggle);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setGeometry(600, y, 140, 26);
        y += 30;
    }
    // One group that allows all up: pressing one releases the other.
    connect(m_flip, &QToolButton::clicked, this, [this](bool down) {
        // Pressing Flip while Mirror is on sends {true, false}; releasing Flip sends false and
        // leaves the other value as the session has it. The other button comes up only when
        // showEffects() next reads the session.
        if (!m_updating) m_session.setMirror({down, down ? false : m_session.mirror().mirror});
    });
    connect(m_mirror, &QToolButton::clicked, this, [this](bool down) {
        if (!m_updating) m_session.setMirror({down ? false : m_session.mirror().flip, down});
    });

    auto* reset = makeButton("ZebButton3", tr("Reset all edits of this item"), tr("Reset"),
                             int(look::Icon::Refresh), F, {600, 568, 68, 28});
    auto* close = makeButton("ZebButton1", tr("Close"), tr("OK"), int(look::Icon::Check),
                             int(look::ButtonStyle::Accent), {672, 568, 68, 28});
    connect(reset, &controls::TZebButton::clicked, this, [this] { m_session.reset(); });
    // Ends in done() just like the close button at the top, so the session is closed in the same
    // way and only the result code differs.
    connect(close, &controls::TZebButton::clicked, this, [this] { accept(); });
}

// Builds six number boxes in a grid, two rows of three label and box pairs, with a hint and a
// restore button below. What is typed goes to the session as edges or as a size, and showCrop()
// writes the outcome back into all six.
void EditDialog::buildCropPage() {
    m_cropPage = new QWidget(m_pages);
    m_cropPage->setObjectName(QStringLiteral("CROP_PAGE"));
    auto* grid = new QGridLayout(m_cropPage);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(10);
    struct Field {
        const char* name;
        const char* caption;
        int row, column;
    };
    // The order is the index into m_cropEdits: 0 to 3 are the edges, 4 and 5 the size. The edges
    // table in the handler below and the values array in showCrop() follow the same order and must
    // change with it.
    const Field fields[6] = {{"NEdit1", "Left", 0, 0},   {"NEdit3", "Top", 1, 0},
                             {"NEdit2", "Right", 0, 1},  {"NEdit4", "Bottom", 1, 1},
                             {"nedit_x", "Width", 0, 2}, {"nedit_y", "Height", 1, 2}};
    for (int i = 0; i < 6; ++i) {
        const Field& f = fields[i];
        auto* label = new QLabel(tr(f.caption) + QStringLiteral(":"), m_cropPage);
        auto* box = new QSpinBox(m_cropPage);
        box->setObjectName(QString::fromLatin1(f.name));
        box->setAccessibleName(tr("Crop %1").arg(tr(f.caption).toLower()));
        // A wide range until a frame size is known. showCrop() lowers the maximum of the four edge
        // boxes to the frame, while Width and Height keep this one.
        box->setRange(0, 100000);
        // Without tracking, typing 120 reports 120 once, on Enter or when the box loses focus,
        // instead of 1, 12 and 120. Each half-typed number would otherwise move the crop.
        box->setKeyboardTracking(false);
        box->setMinimumWidth(90);
        // Each field takes two grid columns: Width, in column 2, has its label in 4 and its box in
        // 5. The restore button below therefore lines up with the last boxes, and the hint spans
        // the five columns before it.
        grid->addWidget(label, f.row, f.column * 2);
        grid->addWidget(box, f.row, f.column * 2 + 1);
        m_cropEdits[static_cast<size_t>(i)] = box;
        connect(box, &QSpinBox::valueChanged, this, [this, i](int v) {
            // setValue() and setMaximum() in showCrop() emit this signal too, and those changes
            // came from the session.
            if (m_updating) return;
            static const CropEdge edges[4] = {CropEdge::Left, CropEdge::Top, CropEdge::Right,
                                              CropEdge::Bottom};
            // An edge goes alone with its new value. A size goes as a pair, so changing Width to
            // 100 sends 100 with whatever Height shows now.
            if (i < 4)
                m_session.cropEdgeTyped(edges[i], v);
            else
                m_session.cropSizeTyped(m_cropEdits[4]->value(), m_cropEdits[5]->value());
        });
    }
    auto* restore = new QPushButton(tr("Restore"), m_cropPage);
    restore->setObjectName(QStringLiteral("bsSkinButton6"));
    restore->setAccessibleName(tr("Restore the whole picture"));
    grid->addWidget(restore, 2, 5);
    auto* hint =
        new QLabel(tr("Drag the frame on the left picture, or type its edges in pixels."), m_cropPage);
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(look::qc(look::colour::kTextMuted).name()));
    grid->addWidget(hint, 2, 0, 1, 5);
    connect(restore, &QPushButton::clicked, this, [this] { m_session.cropRestoreClicked(); });
    m_pages->addWidget(m_cropPage);
}

// Builds one tab for each effect, with a number box and a slider for the same value. The two are
// not connected to each other: each sends its value to the session, and showEffects() brings the
// other into line.
void EditDialog::buildEffectPage() {
    m_effectPage = new QTabWidget(m_pages);
    m_effectPage->setObjectName(QStringLiteral("EFFECT_PAGE"));
    m_effectPage->setAccessibleName(tr("Effects"));
    m_effectPage->setUsesScrollButtons(true);
    m_effectPage->setDocumentMode(true);
    const auto settings = EffectSettings();
    for (int i = 0; i < 12; ++i) {
        const EffectTab& t = kTabs[i];
        const EffectSetting& s = settings[static_cast<size_t>(i)];
        auto* page = new QWidget(m_effectPage);
        auto* grid = new QGridLayout(page);
        grid->setContentsMargins(10, 10, 10, 6);
        auto* label = new QLabel(tr(t.caption) + QStringLiteral(":"), page);
        auto* number = new QSpinBox(page);
        number->setObjectName(QString::fromLatin1(t.edit));
        number->setAccessibleName(tr("%1 value").arg(tr(t.caption)));
        number->setRange(-255, 255);
        number->setMinimumWidth(70);
        auto* slider = new QSlider(Qt::Horizontal, page);
        slider->setObjectName(QString::fromLatin1(t.slider));
        slider->setAccessibleName(tr(t.caption));
        slider->setRange(s.lo, s.hi);
        // A page step is a twentieth of the range, but at least 1: a range of -255 to 255 gives
        // 510 / 20 = 25, and one of 0 to 10 gives 0, raised to 1.
        slider->setPageStep(std::max(1, (s.hi - s.lo) / 20));
        auto* restore = new QPushButton(tr("Restore"), page);
        restore->setObjectName(QStringLiteral("Restore_%1").arg(i + 1));
        restore->setAccessibleName(tr("Restore %1").arg(tr(t.caption)));
        grid->addWidget(label, 0, 0);
        grid->addWidget(number, 0, 1);
        grid->addWidget(restore, 0, 2);
        // The slider spans all four columns. The empty fourth takes the spare width, which keeps
        // the label, number and button together on the left.
        grid->addWidget(slider, 1, 0, 1, 4);
        grid->setColumnStretch(3, 1);
        m_effectPage->addTab(page, tr(t.caption));
        m_sliders[static_cast<size_t>(i)] = slider;
        m_numbers[static_cast<size_t>(i)] = number;
        connect(slider, &QSlider::valueChanged, this, [this, i](int v) {
            if (!m_updating) m_session.setEffect(i, v);
        });
        // Values keep arriving through valueChanged during a drag; these two calls tell the
        // session when the drag begins and ends. Changes by key or wheel come without them.
        connect(slider, &QSlider::sliderPressed, this, [this] { m_session.setSliderDragging(true); });
        connect(slider, &QSlider::sliderReleased, this, [this] { m_session.setSliderDragging(false); });
        connect(number, &QSpinBox::valueChanged, this, [this, i](int v) {
            if (!m_updating) m_session.setEffect(i, v);
        });
        // Zero is the neutral value for all effects here. No m_updating check is needed, since
        // clicked does not come from writing a value.
        connect(restore, &QPushButton::clicked, this, [this, i] { m_session.setEffect(i, 0); });
    }
    m_pages->addWidget(m_effectPage);
}

void EditDialog::showEffects() {
    for (int i = 0; i < 12; ++i) {
        const int v = m_session.effect(i);
        // Controls that already show the value are left alone. For the others setValue() emits
        // valueChanged, which the handlers ignore because refresh() has set m_updating.
        if (m_sliders[static_cast<size_t>(i)]->value() != v) m_sliders[static_cast<size_t>(i)]->setValue(v);
        if (m_numbers[static_cast<size_t>(i)]->value() != v) m_numbers[static_cast<size_t>(i)]->setValue(v);
    }
    // setChecked() does not emit clicked, so this sends nothing to the session. It is also what
    // releases one button after the other was pressed.
    m_flip->setChecked(m_session.mirror().flip);
    m_mirror->setChecked(m_session.mirror().mirror);
}

// Shows the session's active page, draws the tabs to match, and brings the selection frame and the
// six crop boxes up to date.
void EditDialog::showCrop() {
    const bool crop = m_session.cropPageActive();
    m_pages->setCurrentWidget(crop ? static_cast<QWidget*>(m_cropPage) : m_effectPage);
    // The active page's tab is drawn filled.
    auto tab = [](controls::TZebButton* b, const QString& caption, look::Icon icon, bool active) {
        const QSize sz = b->size();
        b->setPictureSource([sz, caption, icon, active](qreal dpr) {
            return look::buttonStrip(sz, caption, icon,
                                     active ? look::ButtonStyle::Accent : look::ButtonStyle::Flat, dpr);
        });
    };
    // The "active" property remembers which state the tabs were last drawn in, so their pictures
    // are replaced only on a change. On the first call it is not set and reads as false; with the
    // effect page active that would look like no change, so isValid() forces the first drawing.
    if (m_cropTab->property("active").toBool() != crop || !m_cropTab->property("active").isValid()) {
        tab(m_cropTab, tr("Crop"), look::Icon::Crop, crop);
        tab(m_effectTab, tr("Effects"), look::Icon::Effects, !crop);
        m_cropTab->setProperty("active", crop);
    }
    // The frame can be dragged only while the crop page is up and there is a picture to crop.
    m_selection->setVisible(crop && m_session.hasPicture());
    const DisplayGeometry& g = m_session.displayGeometry();
    m_selection->setBounds(g.picture());
    m_selection->setSelection(m_session.selection());
    const CropRect& c = m_session.cropEdits();
    // With no picture the frame size may be 0, and then the maximum stays at 1. A frame of 1920 x
    // 1080 lets Left and Right go up to 1920, Top and Bottom up to 1080.
    const int w = std::max(1, m_session.frameWidth()), h = std::max(1, m_session.frameHeight());
    // The maxima come before the values, because setValue() cuts a number to the current maximum:
    // after a frame 640 wide, a right edge of 1920 would otherwise end up as 640.
    m_cropEdits[0]->setMaximum(w);
    m_cropEdits[2]->setMaximum(w);
    m_cropEdits[1]->setMaximum(h);
    m_cropEdits[3]->setMaximum(h);
    const int values[6] = {c.left, c.top, c.right, c.bottom, c.width(), c.height()};
    for (int i = 0; i < 6; ++i)
        if (m_cropEdits[static_cast<size_t>(i)]->value() != values[i])
            m_cropEdits[static_cast<size_t>(i)]->setValue(values[i]);
}

} // namespace clipmoth::edit::ui
