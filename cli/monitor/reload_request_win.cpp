#include "reload_request.h"

namespace monitor {

// Windows has no SIGHUP; a service there is restarted to read its configuration again.
ReloadRequest::ReloadRequest(QObject *parent)
    : QObject(parent)
{}

ReloadRequest::~ReloadRequest() = default;

} // namespace monitor
