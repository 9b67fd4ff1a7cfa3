#pragma once

#include <string>

// Where a write of stored data that did not happen is reported: every such
// failure is logged with the file and SQLite's own reason, so a full disk or
// a read-only or locked file is never silent.
class StoreLog {
public:
    static void notKept(const std::string& file, const std::string& cause);
};
