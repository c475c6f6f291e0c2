/*
 * Sorts an errno from opening a serial device into a PortFault: a missing device, no permission, a
 * port someone else holds, or anything else.
 */
#include "core/PortOpenCause.h"

#include <cerrno>

PortFault PortFaultOfErrno(int error) {
    switch (error) {
        case 0:
            return PortFault::None;
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTDIR:
            return PortFault::Missing;
        case EACCES:
        case EPERM:
        case EROFS:
            return PortFault::NoPermission;
        case EBUSY:
        case EAGAIN:
            return PortFault::InUse;
        default:
            return PortFault::Other;
    }
}
