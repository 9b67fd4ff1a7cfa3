#include "tasks/TaskPaging.h"

bool taskRefreshSignedIn(QeRefreshBaseView& refresh, const std::shared_ptr<platform::ViewController>& screen) {
    if (TaskServices::shared().currentUser()) return true;
    refresh.endRefreshing();
    TaskServices::shared().goToLogin(screen);
    return false;
}
