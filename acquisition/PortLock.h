#pragma once

#include <QString>
#include <chrono>

// QSerialPort locks a device with a lock file that names the process holding it. Qt takes
// such a file as stale only when that process is gone or runs a program of another name;
// otherwise only once the file is 30 s old. A vemo that was killed leaves its lock, and in a
// container that starts its programs in the same order every time, the next vemo gets the
// same process number: Qt then sees a live "vemo" and reports the port busy. These
// functions tell a stale lock from a live one by what the process has open.

// The lock file QSerialPort uses for a device: "LCK.." and the device's name below /dev with
// '/' as '_', in the first of its lock folders that holds one or can take one. Empty when no
// such folder is at hand.
QString portLockFile(const QString& device);

// How long a lock is left alone while its process lives, however it looks: that process may
// have locked the device and not yet opened it.
constexpr std::chrono::seconds kLockSettleTime{2};

// Removes the lock file when it is stale: the process it names is gone, or it has lived
// past kLockSettleTime without the device open (its number now belongs to another program,
// or to a zombie). A lock whose process has the device open, whose process cannot be looked
// at (another user's) or that names no process stays, and the open then reports the port
// busy. Returns whether the file was removed.
bool removeStaleLock(const QString& lockFile, const QString& device);
