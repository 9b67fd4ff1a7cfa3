#pragma once

#include <string>

// A user's photo can change while its address stays the same (only its time
// moves on), so the image kept for that address goes when the photo changes.
void forgetCachedProfilePhoto(const std::string& url);
