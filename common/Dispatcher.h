#pragma once
// How work finished on another thread reaches the object that owns it: the owner supplies a
// dispatcher that runs a call later on the owner's own thread, in the order the calls were
// posted (a queued call onto the Qt event loop in the windows; media::EventQueue in the
// command-line tool and the tests). Every asynchronous part of the core reports through one.
#include <functional>

namespace clipmoth {

using Dispatcher = std::function<void(std::function<void()>)>;

} // namespace clipmoth
