// Local push notifications and the Windows 8 store-app features: both families exist for games written
// for other platforms and do nothing here. The push queue stays, so a notification source could feed it.
#include "services/push_win8.h"

#include <mutex>

#include "platform/console.h"
#include "services/services_state.h"

namespace {

// Guards the push queue: a notification source would report from its own thread.
std::mutex s_pushLock;

// Neither reads its arguments nor writes result: the console line is the whole effect, so a script
// calling this with the wrong kind of argument gets no error from here.
CL_BUILTIN(F_PushLocalNotification) {
    DebugConsole->Output("Push notification functionality not supported on this platform\n");
}

// No notification is ever scheduled, so there is none to list or cancel.
CL_BUILTIN(F_PushNoNotification) { Result_Real(result, -1.0); }

// Shared by the whole win8 table, actions and queries alike. It leaves result untouched, so
// win8_device_touchscreen_available answers with whatever value the caller had put there before
// the call.
CL_BUILTIN(Win8_NotSupported) { DebugConsole->Output("Windows8 functionality not supported\n"); }

// In each row the script name is followed by its routine and its number of arguments. The get and
// cancel rows share one routine and so answer -1.
constexpr BuiltinEntry kPush[] = {
    {"push_local_notification", F_PushLocalNotification, 4, 0},
    {"push_get_first_local_notification", F_PushNoNotification, 1, 0},
    {"push_get_next_local_notification", F_PushNoNotification, 1, 0},
    {"push_cancel_local_notification", F_PushNoNotification, 1, 0},
};

// The argument counts still differ from row to row although the shared routine ignores the
// arguments.
constexpr BuiltinEntry kWin8[] = {
    {"win8_livetile_tile_notification", Win8_NotSupported, 4, 0},
    {"win8_livetile_tile_clear", Win8_NotSupported, 0, 0},
    {"win8_livetile_badge_notification", Win8_NotSupported, 1, 0},
    {"win8_livetile_badge_clear", Win8_NotSupported, 0, 0},
    {"win8_livetile_queue_enable", Win8_NotSupported, 1, 0},
    {"win8_appbar_enable", Win8_NotSupported, 1, 0},
    {"win8_appbar_add_element", Win8_NotSupported, 6, 0},
    {"win8_appbar_remove_element", Win8_NotSupported, 1, 0},
    {"win8_share_image", Win8_NotSupported, 3, 0},
    {"win8_share_screenshot", Win8_NotSupported, 2, 0},
    {"win8_share_file", Win8_NotSupported, 3, 0},
    {"win8_share_url", Win8_NotSupported, 3, 0},
    {"win8_share_text", Win8_NotSupported, 3, 0},
    {"win8_settingscharm_add_entry", Win8_NotSupported, 2, 0},
    {"win8_settingscharm_add_html_entry", Win8_NotSupported, 3, 0},
    {"win8_settingscharm_add_xaml_entry", Win8_NotSupported, 4, 0},
    {"win8_settingscharm_set_xaml_property", Win8_NotSupported, 4, 0},
    {"win8_settingscharm_get_xaml_property", Win8_NotSupported, 3, 0},
    {"win8_settingscharm_remove_entry", Win8_NotSupported, 1, 0},
    {"win8_search_enable", Win8_NotSupported, 1, 0},
    {"win8_search_disable", Win8_NotSupported, 0, 0},
    {"win8_search_add_suggestions", Win8_NotSupported, 1, 0},
    {"win8_device_touchscreen_available", Win8_NotSupported, 0, 0},
    {"win8_secondarytile_pin", Win8_NotSupported, 8, 0},
    {"win8_secondarytile_delete", Win8_NotSupported, 1, 0},
    {"win8_secondarytile_badge_notification", Win8_NotSupported, 2, 0},
    {"win8_livetile_notification_begin", Win8_NotSupported, 1, 0},
    {"win8_livetile_notification_secondary_begin", Win8_NotSupported, 2, 0},
    {"win8_livetile_notification_expiry", Win8_NotSupported, 1, 0},
    {"win8_livetile_notification_tag", Win8_NotSupported, 1, 0},
    {"win8_livetile_notification_text_add", Win8_NotSupported, 1, 0},
    {"win8_livetile_notification_image_add", Win8_NotSupported, 1, 0},
    {"win8_livetile_notification_end", Win8_NotSupported, 0, 0},
};
// Adding or dropping a row stops the build until this number is changed too. It checks the count
// only, so two swapped rows would still compile.
static_assert(std::size(kWin8) == 33);

}  // namespace

// Builds the event from plain values and hands it on, so logging and locking stay in
// PushEventQueue_AddEvent. The flag is stored as 1 or 0, and a null text becomes an empty one.
void PushEventQueue_Add(bool flag, int32_t type, const char* text) {
    PushEvent event;
    event.flag = flag ? 1 : 0;
    event.type = type;
    event.text = text ? text : "";
    PushEventQueue_AddEvent(std::move(event));
}

// Takes the event by value so that it can be moved into the queue. The type has to be logged
// before that move, and logging ahead of the lock keeps console output out of the locked section.
void PushEventQueue_AddEvent(PushEvent event) {
    DebugConsole->Output("Queue PushEvent: type=%d\n", event.type);
    std::lock_guard<std::mutex> lock(s_pushLock);
    // Insertion is at the front: adding type 1 and then type 2 leaves 2 ahead of 1.
    g_Services.kuvo.pushEvents.push_front(std::move(event));
}

void PushEventQueue_Process() {
    // No platform delivers notifications here, so nothing reads the queue.
}

// Counts by iterator distance and holds the lock throughout, so an insertion from another thread
// cannot change the queue during the count. The number may be outdated once the lock is released.
size_t PushEventQueue_Size() {
    std::lock_guard<std::mutex> lock(s_pushLock);
    return static_cast<size_t>(std::distance(g_Services.kuvo.pushEvents.begin(), g_Services.kuvo.pushEvents.end()));
}

// Both spans view constant tables with static storage, so callers may keep them for the whole run.
std::span<const BuiltinEntry> Push_Rows() { return kPush; }
std::span<const BuiltinEntry> Win8_Rows() { return kWin8; }
