#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace vlt::client {

// Messages by which other programs of this user ask the client to scan files.
inline constexpr quint32 kMessageRemoteScan = 8524;       // plain request: "VLTSHELLFILES"
inline constexpr quint32 kMessageWyvexRemoteScan = 8625;  // partner program: "VLTSHELLFILES-EXT"

// The shared blocks the requests hand their lists in.
inline constexpr QStringView kRemoteScanBlock = u"VLTSHELLFILES";
inline constexpr QStringView kWyvexRemoteScanBlock = u"VLTSHELLFILES-EXT";

// What the partner program's check says when it is required but not running.
inline constexpr QStringView kWyvexNotRunningMessage = u"Wyvex 가 실행중이지 않습니다\r\n다시 시도해주십시요";

// Whether the partner program runs. It exists only for Windows, so never on this platform; the
// login driver and the remote scan requests both ask here.
[[nodiscard]] bool wyvexRunning();

// The list of one remote scan request.
struct RemoteScanList
{
    QStringList paths;    // in request order
    QStringList fileIds;  // partner requests only: the id given with each path ("" when none)
    int existing = 0;     // how many of the paths exist
};

// A plain request's text: paths separated by "|". Empty paths (a doubled "|", a trailing one)
// are left out.
[[nodiscard]] RemoteScanList plainRemoteScanList(const QString& text);

// A partner request's text: entries separated by "|", each a path immediately followed by its
// file id in braces ("path{id}"). The id is what lies strictly between the first "{" and the
// first "}" (empty when either is missing or they are out of order); the path is what precedes
// the first "{".
[[nodiscard]] RemoteScanList wyvexRemoteScanList(const QString& text);

}  // namespace vlt::client
