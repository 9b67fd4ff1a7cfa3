#include "services/VelmoDownloadDelegate.h"

// Out of line, so this file alone emits the protocol's type information.
VelmoDownloadDelegate::~VelmoDownloadDelegate() = default;
