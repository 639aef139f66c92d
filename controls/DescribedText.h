#pragma once
// A label whose accessible name says what it is and what it shows ("Length: 00:01:02"): a
// screen reader reads both, where a fixed accessible name would hide the shown text.
// Thread: the interface thread.
#include <QLabel>
#include <QString>

namespace clipmoth::controls {

inline void SetDescribedText(QLabel* label, const QString& description, const QString& text) {
    label->setText(text);
    label->setAccessibleName(text.isEmpty() ? description : description + QStringLiteral(": ") + text);
}

} // namespace clipmoth::controls
