/*
 * A function-local static holds the one table for the whole process.
 */
#include "discovery/DiscoveryServices.h"

DiscoveryServices& DiscoveryServices::shared() {
    static DiscoveryServices services;
    return services;
}
