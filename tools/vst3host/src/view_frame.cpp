// SPDX-License-Identifier: MIT

#include "kresl5/main_loop.h"
#include "kresl5/vst3host.h"

namespace kresl5::vst3host {

namespace {
// Timer deadlines and the end of a run are compared with each other, so both must be taken from
// this one clock.
int64_t nowMs() { return loader::steadyMilliseconds(); }
// Takes a handler off a list and drops the reference the list held.
template <typename List, typename Handler>
tresult drop(List& list, Handler* h) {
    // Only the first match is removed, so a handler registered for two descriptors has to be
    // unregistered twice.
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->handler == h) {
            // The entry leaves the list before the release, which may destroy the handler, so the
            // list holds no dangling pointer meanwhile.
            list.erase(it);
            vst3::release(h);
            return kResultOk;
        }
    return kInvalidArgument;
}

} // namespace

const IPlugFrame::Vtbl ViewFrame::kFrameTable = {
    KRESL5_VST3_FACET_UNKNOWN(ViewFrame, IPlugFrame),
    &ViewFrame::resizeView,
};
// The entries are matched by position, so they must keep the order of the interface's methods.
const Linux_IRunLoop::Vtbl ViewFrame::kLoopTable = {
    KRESL5_VST3_FACET_UNKNOWN(ViewFrame, Linux_IRunLoop),
    &ViewFrame::registerHandler,
    &ViewFrame::unregisterHandler,
    &ViewFrame::registerTimer,
    &ViewFrame::unregisterTimer,
};

ViewFrame::ViewFrame() : frame_{{&kFrameTable}, this}, loop_{{&kLoopTable}, this} {}

ViewFrame::~ViewFrame() {
    for (Handler& h : handlers) vst3::release(h.handler);
    for (Timer& t : timers) vst3::release(t.handler);
}

tresult ViewFrame::query(const char* iid, void** obj) {
    // FUnknown is answered with the frame facet, whichever facet was asked, so comparing FUnknown
    // pointers identifies the object.
    if (sameTuid(iid, kFUnknownIid) || sameTuid(iid, kIPlugFrameIid))
        return handOut(this, &frame_.head, obj);
    if (sameTuid(iid, kLinuxIRunLoopIid)) return handOut(this, &loop_.head, obj);
    return kNoInterface;
}

tresult ViewFrame::resizeView(IPlugFrame* self, IPlugView* view, ViewRect* r) {
    ViewFrame* f = ownerOf<ViewFrame>(self);
    if (!view || !r) return kInvalidArgument;
    f->resizes.push_back(*r);
    // The parent is resized before the view hears of its new size. A rectangle from left 10 to
    // right 730 passes on a width of 720.
    if (f->resizeParent)
        f->resizeParent(f->resizeContext, static_cast<uint32_t>(r->right - r->left),
                        static_cast<uint32_t>(r->bottom - r->top));
    return view->vtbl->onSize(view, r);
}

tresult ViewFrame::registerHandler(Linux_IRunLoop* self, Linux_IEventHandler* h, int fd) {
    if (!h) return kInvalidArgument;
    vst3::addRef(h);
    ownerOf<ViewFrame>(self)->handlers.push_back({h, fd});
    return kResultOk;
}

tresult ViewFrame::unregisterHandler(Linux_IRunLoop* self, Linux_IEventHandler* h) {
    return drop(ownerOf<ViewFrame>(self)->handlers, h);
}

tresult ViewFrame::registerTimer(Linux_IRunLoop* self, Linux_ITimerHandler* h, uint64 ms) {
    if (!h || ms == 0) return kInvalidArgument;
    vst3::addRef(h);
    ownerOf<ViewFrame>(self)->timers.push_back({h, ms, nowMs() + static_cast<int64_t>(ms)});
    return kResultOk;
}

tresult ViewFrame::unregisterTimer(Linux_IRunLoop* self, Linux_ITimerHandler* h) {
    return drop(ownerOf<ViewFrame>(self)->timers, h);
}

void ViewFrame::run(int milliseconds) {
    const int64_t end = nowMs() + milliseconds;
    do {
        int64_t wait = end - nowMs();
        // The wait is cut to the nearest deadline: with 100 ms left and a timer due in 30, it is
        // 30.
        for (const Timer& t : timers) wait = t.due - nowMs() < wait ? t.due - nowMs() : wait;
        std::vector<int> fds;
        for (const Handler& h : handlers) fds.push_back(h.fd);
        for (int ready : loader::waitForEvents(fds, wait))
            for (size_t k = 0; k < handlers.size(); ++k)
                if (handlers[k].fd == ready) {
                    // The callback may change the list, so the search goes by index and stops
                    // after this call.
                    handlers[k].handler->vtbl->onFDIsSet(handlers[k].handler, ready);
                    break;
                }
        const int64_t now = nowMs();
        for (size_t i = 0; i < timers.size(); ++i)
            if (timers[i].due <= now) {
                // The next deadline is set before the call, because onTimer may unregister the
                // timer and shift the list. It counts from now, so a timer several periods late
                // fires once and does not catch up.
                timers[i].due = now + static_cast<int64_t>(timers[i].period);
                timers[i].handler->vtbl->onTimer(timers[i].handler);
            }
    } while (nowMs() < end);
}

} // namespace kresl5::vst3host
