/*
 * Checks for a signed-in user before a task refresh; the refresh is ended before the login opens.
 */
#include "tasks/TaskPaging.h"
#include "services/AppServices.h"

bool taskRefreshSignedIn(QeRefreshBaseView& refresh, const std::shared_ptr<platform::ViewController>& screen) {
    if (AppServices::shared().currentUser()) return true;
    refresh.endRefreshing();
    AppServices::shared().goToLogin(screen);
    return false;
}
