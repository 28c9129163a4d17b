#include "tables_snapshot.h"

#include <cstdlib>
#include <cstring>

namespace {

template <typename T>
void Copy(T &to, const T &from)
{
    std::memcpy(&to, &from, sizeof to);
}

template <typename T>
void FreeIfNew(T *&current, T *original)
{
    if (current != original) {
        std::free(current);
        current = original;
    }
}

}  // namespace

void SaveTables(TablesSnapshot &s)
{
    Copy(s.subNd, subNd);
    Copy(s.siopro, siopro);
    Copy(s.siopara, siopara);
    Copy(s.ideNd, ideNd);
    Copy(s.Conns, Conns);
    Copy(s.Conn_net, Conn_net);
    Copy(s.listen_net, listen_net);
    s.sysNdNum = sysNdNum;
    s.isPRMS = isPRMS;
    s.hasGps = hasGps;
    s.ycnum = ycnum;
    s.yxnum = yxnum;
    s.ddnum = ddnum;
    s.yknum = yknum;
    s.yc_val = yc_val;
    s.yx_val = yx_val;
    s.dd_val = dd_val;
    s.yc_buf = yc_buf;
    s.yc_dlt = yc_dlt;
    s.ykinf_PRMS = ykinf_PRMS;
    s.YC_OFFSET_101 = YC_OFFSET_101;
    s.DD_OFFSET_101 = DD_OFFSET_101;
    s.ycdltVer = ycdltVer;
    s.wOUTTime = wOUTTime;
    s.subAddr = subAddr;
}

void FreeNewArrays(const TablesSnapshot &s)
{
    FreeIfNew(yc_val, s.yc_val);
    FreeIfNew(yx_val, s.yx_val);
    FreeIfNew(dd_val, s.dd_val);
    FreeIfNew(yc_buf, s.yc_buf);
    FreeIfNew(yc_dlt, s.yc_dlt);
    FreeIfNew(ykinf_PRMS, s.ykinf_PRMS);
}

void RestoreTables(const TablesSnapshot &s)
{
    FreeNewArrays(s);
    Copy(subNd, s.subNd);
    Copy(siopro, s.siopro);
    Copy(siopara, s.siopara);
    Copy(ideNd, s.ideNd);
    Copy(Conns, s.Conns);
    Copy(Conn_net, s.Conn_net);
    Copy(listen_net, s.listen_net);
    sysNdNum = s.sysNdNum;
    isPRMS = s.isPRMS;
    hasGps = s.hasGps;
    ycnum = s.ycnum;
    yxnum = s.yxnum;
    ddnum = s.ddnum;
    yknum = s.yknum;
    YC_OFFSET_101 = s.YC_OFFSET_101;
    DD_OFFSET_101 = s.DD_OFFSET_101;
    ycdltVer = s.ycdltVer;
    wOUTTime = s.wOUTTime;
    subAddr = s.subAddr;
}
