#include "launcher/window_environment.h"

int SendNotice(QXNoticeRequest& request, const NoticeRequestParams& params) { return request.Send(params); }
