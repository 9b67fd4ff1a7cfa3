/*
 * Holds a single process-wide instance, created on the first call to shared().
 */
#include "screens/home/ResultScreenServices.h"

ResultScreenServices& ResultScreenServices::shared() {
    static ResultScreenServices services;
    return services;
}
