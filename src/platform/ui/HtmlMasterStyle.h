#pragma once

namespace platform {

// The style every page starts from (what a browser applies before the
// page's own): block elements, margins, heading sizes, lists, tables, links.
const char* htmlMasterStyle();

}  // namespace platform
