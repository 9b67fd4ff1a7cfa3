/*
 * A function-local static holds the process's one AppServices; it is made on the first call.
 */
#include "services/AppServices.h"

AppServices& AppServices::shared() {
    static AppServices services;
    return services;
}
