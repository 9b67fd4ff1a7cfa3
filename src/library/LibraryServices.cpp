/*
 * One LibraryServices for the whole process, made on first use.
 */
#include "library/LibraryServices.h"

LibraryServices& LibraryServices::shared() {
    static LibraryServices services;
    return services;
}
