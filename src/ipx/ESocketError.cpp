/*
 * Turns socket failures into ESocketError values that carry a WinSock-style code and its text.
 * winsockCodeForErrno maps a Linux errno to a code, and socketErrorText looks that code up in a
 * fixed table. errnoError chains the two, so the message of an errno error is always the table
 * text of the mapped code. IPX also calls socketErrorText directly, both for its error event and
 * when sending on a closed socket.
 */
#include "ESocketError.h"

#include <cerrno>
#include <utility>

namespace ipx {

// toStdString yields UTF-8 bytes, and message() in the header decodes them with fromUtf8, so
// non-Latin text keeps its characters.
ESocketError::ESocketError(const QString& message, int code)
    : TeacherError(message.toStdString()), code_(code) {}

QString socketErrorText(int code) {
    // The search runs in table order and the codes are unique, so at most one entry matches. Any
    // code not listed, including 0 and everything below 10004, falls through to "Not a WinSock
    // error". For example, 10061 gives "The attempt to connect was forcefully rejected".
    static const std::pair<int, const char*> texts[] = {
        {10004, "Interrupted system call"},
        {10009, "Bad file number"},
        {10013, "Permission denied"},
        {10014, "The name or the namelen argument is not a valid part of the user address space"},
        {10022, "The socket has not been bound to an address with bind"},
        {10024, "No more socket descriptors are available"},
        {10035, "Operation would block"},
        {10036, "A blocking Windows Sockets 1.1 call is in progress"},
        {10037, "Operation already in progress"},
        {10038, "The descriptor is not a socket"},
        {10039, "Destination address required"},
        {10040, "Message too long"},
        {10041, "The specified protocol is the wrong type for this socket"},
        {10042, "Protocol not available"},
        {10043, "The specified protocol is not supported"},
        {10044, "The specified socket type is not supported in this address family"},
        {10045, "Operation not supported on socket"},
        {10046, "Protocol family not supported"},
        {10047, "The specified address family is not supported"},
        {10048, "The specified address is already in use"},
        {10049, "The specified address is not available from the local machine"},
        {10050, "The network subsystem has failed"},
        {10051, "The network cannot be reached from this host at this time"},
        {10052, "Network dropped connection on reset"},
        {10053, "The connection was terminated due to a time-out or other failure"},
        {10054, "The connection was reset by the remote side"},
        {10055, "No buffer space is available. The socket cannot be created"},
        {10056, "The socket is already connected"},
        {10057, "Socket is not connected"},
        {10058, "Can't send after socket shutdown"},
        {10059, "Too many references: can't splice"},
        {10060, "Attempt to connect timed out without establishing a connection"},
        {10061, "The attempt to connect was forcefully rejected"},
        {10062, "Too many levels of symbolic links"},
        {10063, "File name too long"},
        {10064, "Host is down"},
        {10065, "No route to host"},
        {10066, "Directory not empty"},
        {10067, "Too many processes"},
        {10068, "Too many users"},
        {10069, "Disc quota exceeded"},
        {10070, "Stale NFS file handle"},
        {10071, "Too many levels of remote in path"},
        {10091, "Network sub-system is unusable"},
        {10092, "WinSock DLL cannot support this application"},
        {10093, "A successful WSAStartup must occur before using this function"},
        {11001, "Host not found"},
        {11002, "Non-authoritative host not found"},
        {11003, "Non-recoverable error"},
        {11004, "No Data"},
    };
    for (const auto& [c, text] : texts)
        if (c == code) return QString::fromLatin1(text);
    return QStringLiteral("Not a WinSock error");
}

int winsockCodeForErrno(int error) {
    // Several errno values share one code: EACCES and EPERM both give 10013, ENOBUFS and ENOMEM
    // give 10055, and EPIPE and ESHUTDOWN give 10058. No case returns 10059 or 10062 to 10071;
    // those codes are reached only through the default arm.
    switch (error) {
    // Zero passes through as 0, which socketErrorText reports as "Not a WinSock error", so
    // errnoError(0) still builds an exception.
    case 0:
        return 0;
    case EINTR:
        return 10004;
    case EBADF:
        return 10009;
    case EACCES:
    case EPERM:
        return 10013;
    case EFAULT:
        return 10014;
    case EINVAL:
        return 10022;
    case EMFILE:
    case ENFILE:
        return 10024;
    case EAGAIN:
        return 10035;
    // EINPROGRESS takes 10036, the blocking-call-in-progress text, leaving 10037 to EALREADY.
    case EINPROGRESS:
        return 10036;
    case EALREADY:
        return 10037;
    case ENOTSOCK:
        return 10038;
    case EDESTADDRREQ:
        return 10039;
    case EMSGSIZE:
        return 10040;
    case EPROTOTYPE:
        return 10041;
    case ENOPROTOOPT:
        return 10042;
    case EPROTONOSUPPORT:
        return 10043;
    case ESOCKTNOSUPPORT:
        return 10044;
    case EOPNOTSUPP:
        return 10045;
    case EPFNOSUPPORT:
        return 10046;
    case EAFNOSUPPORT:
        return 10047;
    case EADDRINUSE:
        return 10048;
    case EADDRNOTAVAIL:
        return 10049;
    case ENETDOWN:
        return 10050;
    case ENETUNREACH:
        return 10051;
    case ENETRESET:
        return 10052;
    case ECONNABORTED:
        return 10053;
    case ECONNRESET:
        return 10054;
    case ENOBUFS:
    case ENOMEM:
        return 10055;
    case EISCONN:
        return 10056;
    case ENOTCONN:
        return 10057;
    case EPIPE:
    case ESHUTDOWN:
        return 10058;
    case ETIMEDOUT:
        return 10060;
    case ECONNREFUSED:
        return 10061;
    case EHOSTDOWN:
        return 10064;
    case EHOSTUNREACH:
        return 10065;
    // Any errno not named above becomes 10000 plus its value; when that sum is not in the table,
    // the text falls back to "Not a WinSock error".
    default:
        return 10000 + error;
    }
}

// Example: errnoError(EINTR) maps to code 10004 and carries the message "Interrupted system call".
ESocketError errnoError(int error) {
    const int code = winsockCodeForErrno(error);
    return ESocketError(socketErrorText(code), code);
}

} // namespace ipx
