/*
 * Each Win32 call the backend makes on a serial device is wrapped in one method that returns 0 on
 * success or the system's error code. Overlapped calls start with startRead, startWrite or
 * startEventWait, which return ERROR_IO_PENDING while the operation runs on. finish then collects
 * the outcome and byte count, and cancel ends an operation still running.
 */
#include "serial/win32calls.h"

namespace orv {
namespace {

// GetLastError is read right after the call, before any other call can overwrite the thread's last
// error.
DWORD result(BOOL ok) {
    return ok ? 0 : GetLastError();
}

// An overlapped call that returned FALSE: ERROR_IO_PENDING while it runs on.
DWORD started(BOOL ok) {
    return ok ? 0 : GetLastError();
}

} // namespace

DWORD Win32Calls::openDevice(const std::wstring& path, HANDLE& device) {
    // Share mode 0 keeps any other handle off the device while this one is held;
    // FILE_FLAG_OVERLAPPED lets reads, writes and event waits run on together.
    device = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OVERLAPPED, nullptr);
    return device == INVALID_HANDLE_VALUE ? GetLastError() : 0;
}

void Win32Calls::closeDevice(HANDLE device) {
    CloseHandle(device);
}

DWORD Win32Calls::getState(HANDLE device, DCB& dcb) {
    // GetCommState needs DCBlength filled in before it is called.
    dcb.DCBlength = sizeof dcb;
    return result(GetCommState(device, &dcb));
}

DWORD Win32Calls::setState(HANDLE device, const DCB& dcb) {
    // SetCommState takes a non-const pointer, so it gets a copy and the caller's DCB stays as it
    // was.
    DCB copy = dcb;
    return result(SetCommState(device, &copy));
}

DWORD Win32Calls::setQueues(HANDLE device, DWORD inputSize, DWORD outputSize) {
    return result(SetupComm(device, inputSize, outputSize));
}

DWORD Win32Calls::purge(HANDLE device, DWORD flags) {
    return result(PurgeComm(device, flags));
}

DWORD Win32Calls::setTimeouts(HANDLE device, const COMMTIMEOUTS& timeouts) {
    COMMTIMEOUTS copy = timeouts;
    return result(SetCommTimeouts(device, &copy));
}

DWORD Win32Calls::setEventMask(HANDLE device, DWORD mask) {
    return result(SetCommMask(device, mask));
}

DWORD Win32Calls::modemStatus(HANDLE device, DWORD& status) {
    return result(GetCommModemStatus(device, &status));
}

DWORD Win32Calls::escape(HANDLE device, DWORD function) {
    return result(EscapeCommFunction(device, function));
}

DWORD Win32Calls::clearErrors(HANDLE device, DWORD& errors, COMSTAT& status) {
    return result(ClearCommError(device, &errors, &status));
}

DWORD Win32Calls::startEventWait(HANDLE device, DWORD& events, OVERLAPPED& overlapped) {
    return started(WaitCommEvent(device, &events, &overlapped));
}

DWORD Win32Calls::startRead(HANDLE device, char* buffer, DWORD size, OVERLAPPED& overlapped) {
    return started(ReadFile(device, buffer, size, nullptr, &overlapped));
}

DWORD Win32Calls::startWrite(HANDLE device, const char* data, DWORD size, OVERLAPPED& overlapped) {
    return started(WriteFile(device, data, size, nullptr, &overlapped));
}

// With `wait` false, an operation still running yields ERROR_IO_INCOMPLETE instead of blocking.
DWORD Win32Calls::finish(HANDLE device, OVERLAPPED& overlapped, DWORD& transferred, bool wait) {
    return result(GetOverlappedResult(device, &overlapped, &transferred, wait ? TRUE : FALSE));
}

void Win32Calls::cancel(HANDLE device, OVERLAPPED& overlapped) {
    // Its result is dropped: the finish that follows reports how the operation ended.
    CancelIoEx(device, &overlapped);
}

} // namespace orv
