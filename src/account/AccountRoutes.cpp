/*
 * Returns one process-wide AccountRoutes, built on first use.
 */
#include "account/AccountRoutes.h"

AccountRoutes& AccountRoutes::shared() {
    static AccountRoutes routes;
    return routes;
}
