#pragma once

#include "platform/mf/Result.h"
#include "platform/mf/Unknown.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace orvik::mf {

// The settings of the graph's video window. The framework runs headless:
// it stores them, and the desktop, when there is one, installs a hook that
// is told of every change (on the thread that changed it, with no lock
// held) and lays the picture out accordingly.
class VideoWindow : public Unknown {
public:
    static constexpr InterfaceId kIid{"IVideoWindow"};

    struct Settings {
        intptr_t owner = 0;
        long style = 0;
        long styleEx = 0;
        long left = 0, top = 0, width = 0, height = 0;
        bool visible = true;
        bool autoShow = true;
        bool backgroundPalette = false;
        intptr_t messageDrain = 0;
        std::string caption;
    };
    using Hook = std::function<void(const Settings&)>;

    Result put_Owner(intptr_t owner);
    Result get_Owner(intptr_t* owner);
    Result put_WindowStyle(long style);
    Result get_WindowStyle(long* style);
    Result put_WindowStyleEx(long style);
    Result get_WindowStyleEx(long* style);
    Result SetWindowPosition(long left, long top, long width, long height);
    Result GetWindowPosition(long* left, long* top, long* width, long* height);
    Result put_Visible(bool visible);
    Result get_Visible(bool* visible);
    Result put_AutoShow(bool autoShow);
    Result put_BackgroundPalette(bool on);
    Result put_MessageDrain(intptr_t window);
    Result put_Caption(const std::string& caption);

    Settings Current() const;
    void SetHook(Hook hook);

    void* QueryInterface(const InterfaceId& id) override {
        return id == kIid ? static_cast<VideoWindow*>(this) : nullptr;
    }

private:
    template <class F> Result Change(F change);

    mutable std::mutex mutex_;
    Settings settings_;
    Hook hook_;
};

} // namespace orvik::mf
