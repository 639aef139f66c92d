#pragma once
// The windows' dispatcher: a call posted from any thread runs later on the thread of `context`
// (the interface thread for a widget), in the order posted, and is dropped if `context` is gone.
#include "common/Dispatcher.h"

#include <QMetaObject>
#include <QObject>

namespace clipmoth::controls {

inline Dispatcher QueuedOn(QObject* context) {
    return [context](std::function<void()> call) {
        QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
    };
}

} // namespace clipmoth::controls
