#include "tasks/TaskServices.h"

// One instance, made on first call and shared by every caller.
TaskServices& TaskServices::shared() {
    static TaskServices services;
    return services;
}
