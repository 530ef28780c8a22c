#pragma once

#include "framework/application.h"
#include "framework/scoped_handle.h"
#include "net/request_timing.h"

// The launcher's application object (the global theApp). InitInstance decides whether this
// start may show anything: the login parameters token and source must be given, no other
// launcher may hold the instance mutex, and, except right after a self-update, the game must
// not be running already. Then it runs the launcher's host dialog modally; in every case it
// returns false, so the process ends when that run is over (or at once). The launcher that goes
// on says once whether other accounts may write its folder.
//
// Every request of the launcher (the notice request and every download) runs with the request
// environment the object is made with: the system's clocks, pause and time-outs in launcher.exe;
// the test build (launcher/test_hooks.h) makes its pause between attempts shorter.
class CTrovanApp : public fw::Application {
public:
    explicit CTrovanApp(RequestEnvironment requests = RequestEnvironment());

    bool InitInstance() override;

private:
    static void ReportLauncherFolderAccess();

    // Held from creation until the process ends: the token other launchers look for.
    fw::UniqueHandle m_hInstanceMutex;
    const RequestEnvironment m_requests;
};
