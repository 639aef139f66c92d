/*
 * Asks for a size limit in megabytes and returns it in bytes, taken from a list of presets or from
 * a typed field that overrides the list. Each change in either one runs updateOk(), which enables
 * OK only while size() has a value. AskFitSize() wraps showing the dialog and reading its result.
 */
#include "app/ui/FitSizeDialog.h"

#include "common/TextFormat.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace clipmoth::app::ui {

namespace {

// The limits of common messengers, mail and upload forms, in MB.
constexpr int kCommonSizes[] = {8, 10, 16, 25, 50, 100};

std::optional<int64_t> megabytesText(const QString& text) {
    double mb = 0;
    // Unreadable text, zero and negative numbers give nothing. The cap of 1e6 MB keeps the result
    // within 1e12 bytes; "2.5" becomes 2,500,000.
    if (!ParseDouble(text.trimmed().toStdString(), mb, false) || mb <= 0 || mb > 1e6) return std::nullopt;
    return static_cast<int64_t>(std::llround(mb * 1e6));
}

} // namespace

FitSizeDialog::FitSizeDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FitSizeDialog"));
    setWindowTitle(tr("Fit to size"));
    setAccessibleName(tr("Fit to size"));
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(tr("The converted file may take at most:"), this);
    layout->addWidget(caption);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("fitSizeList"));
    m_list->setAccessibleName(tr("Common size limits"));
    for (int mb : kCommonSizes)
        m_list->addItem(tr("%1 MB").arg(mb));
    // Rows follow the order of kCommonSizes from 0, so this index must change with the array.
    m_list->setCurrentRow(3); // 25 MB
    layout->addWidget(m_list);
    auto* otherCaption = new QLabel(tr("Other size (MB):"), this);
    layout->addWidget(otherCaption);
    m_other = new QLineEdit(this);
    m_other->setObjectName(QStringLiteral("fitSizeOther"));
    m_other->setAccessibleName(tr("Other size in MB"));
    otherCaption->setBuddy(m_other);
    layout->addWidget(m_other);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->setObjectName(QStringLiteral("fitSizeButtons"));
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] {
        // Typed text wins in size(), so it is cleared to let the double-clicked row count.
        m_other->clear();
        accept();
    });
    connect(m_list, &QListWidget::currentRowChanged, this, &FitSizeDialog::updateOk);
    connect(m_other, &QLineEdit::textChanged, this, &FitSizeDialog::updateOk);
    // The row was selected before the signals were connected, so the first state of OK has to be
    // set by hand.
    updateOk();
}

std::optional<int64_t> FitSizeDialog::size() const {
    // Text that is not blank but invalid gives nothing and does not fall back to the list, so a
    // typing error disables OK.
    if (!m_other->text().trimmed().isEmpty()) return megabytesText(m_other->text());
    const int row = m_list->currentRow();
    // The row is -1 when nothing is selected. Row 2 gives 16 MB, that is 16,000,000 bytes.
    if (row < 0 || row >= static_cast<int>(std::size(kCommonSizes))) return std::nullopt;
    return int64_t{kCommonSizes[row]} * 1000000;
}

void FitSizeDialog::updateOk() {
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(size().has_value());
}

std::optional<int64_t> AskFitSize(QWidget* parent) {
    FitSizeDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.size();
}

} // namespace clipmoth::app::ui
