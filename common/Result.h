#pragma once
// A small value-or-error type: failures are values carrying a message fit for the user
// and, where there is one, the underlying library's own text.
#include <string>
#include <utility>
#include <variant>

namespace clipmoth {

struct Error {
    std::string message; // shown to the user as it stands
    std::string detail;  // the library's text, for a log or a longer box; may be empty

    std::string full() const { return detail.empty() ? message : message + " (" + detail + ")"; }
};

template <typename T> class Result {
public:
    Result(T value) : m_v(std::move(value)) {}
    Result(Error error) : m_v(std::move(error)) {}

    bool ok() const { return m_v.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(m_v); }
    const T& value() const { return std::get<0>(m_v); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const Error& error() const { return std::get<1>(m_v); }

private:
    std::variant<T, Error> m_v;
};

template <> class Result<void> {
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)), m_ok(false) {}
    bool ok() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    const Error& error() const { return m_error; }

private:
    Error m_error;
    bool m_ok = true;
};

inline Error makeError(std::string message, std::string detail = {}) {
    return Error{std::move(message), std::move(detail)};
}

} // namespace clipmoth
