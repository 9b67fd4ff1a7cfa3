/*
 * One instance, built on first call and shared by every caller.
 */
#include "hall/HallServices.h"

HallServices& HallServices::shared() {
    static HallServices services;
    return services;
}
