#pragma once

// Every DLL the programs use that is not one of the system's known DLLs (VERSION, WININET,
// IPHLPAPI, gdiplus, COMCTL32) is delay-loaded (cmake/TrovanDelayLoad.cmake), so that the
// programs' import tables name known DLLs only and nothing is looked for beside the program
// before it runs. This module loads each of them, at its first call, from the system folder only
// (the delay-load notification hook it defines), and restricts the DLL search of the whole
// process to the system folder, so that DLLs the system's own DLLs load later are not looked for
// beside the program either: a DLL planted in the program's folder (the install folder, the
// entrance's working folder) is never loaded.
//
// Every program calls RestrictDllSearchToSystem first thing; the hook calls it too, for a delay
// load that comes before (a global object's constructor). Safe to call any number of times, from
// any thread.

// True when the system takes LOAD_LIBRARY_SEARCH_SYSTEM32 (Windows 8 and later; Windows 7 with
// KB2533623): the process then searches the system folder only. Elsewhere the current folder is
// taken out of the search and each delay-loaded DLL is still loaded by its full path in the
// system folder.
bool RestrictDllSearchToSystem();
