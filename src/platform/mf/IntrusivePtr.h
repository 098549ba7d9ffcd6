#pragma once

#include <utility>

namespace orvik::mf {

// A pointer to an object that counts its own references (AddRef/Release).
// Samples use it: their count lives in the sample, so passing one costs an
// atomic increment and no allocation.
template <class T> class IntrusivePtr {
public:
    IntrusivePtr() = default;
    IntrusivePtr(T* p) : p_(p) {
        if (p_)
            p_->AddRef();
    }
    IntrusivePtr(const IntrusivePtr& o) : IntrusivePtr(o.p_) {}
    IntrusivePtr(IntrusivePtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ~IntrusivePtr() { reset(); }
    IntrusivePtr& operator=(IntrusivePtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    void reset() {
        if (T* p = std::exchange(p_, nullptr))
            p->Release();
    }
    // Takes over a reference the caller already holds.
    static IntrusivePtr Adopt(T* p) {
        IntrusivePtr r;
        r.p_ = p;
        return r;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

} // namespace orvik::mf
