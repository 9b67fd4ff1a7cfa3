#pragma once

namespace testsupport {

// Replaces entries of a seam struct (anything with a static shared()) for one
// scope: entries set through it change the process's seams, and all of them
// come back as they were when the scope began, on restore() and again when it
// ends.
//
//     testsupport::ScopedServices<AppServices> app;
//     app->currentUser = [] { return std::nullopt; };
template <typename Services>
class ScopedServices {
public:
    ScopedServices() : saved_(Services::shared()) {}
    ~ScopedServices() { restore(); }
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

    Services* operator->() const { return &Services::shared(); }
    Services& operator*() const { return Services::shared(); }
    // The entries as they were when the scope began, to call through to.
    const Services& original() const { return saved_; }

    // Puts the saved entries back now, where a fixture's tear-down must let go
    // of what its replacements hold before it closes other things.
    void restore() { Services::shared() = saved_; }

private:
    Services saved_;
};

}  // namespace testsupport
