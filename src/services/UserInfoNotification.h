#pragma once

// Posted whenever the signed-in user's own details (name, photo, counts,
// follows) change, so every screen that shows them reloads.
inline constexpr const char* kNotificationUpdateUserInfo = "kNotificationUpdateUserInfo";
