/*
 * Defines the numeric commands exchanged with the host and the pooled record that carries one
 * command with its argument. The list macro is the single source of names and codes, and
 * ORVEX_ENUM expands it into the APICommand type. A sender calls Allocate, which takes a record
 * from the shared pool, sets both fields and returns it under shared ownership, so that it can be
 * passed on without the sender having to keep it.
 */
#pragma once

#include <engine/core/Body.h>
#include <engine/core/EnumName.h>
#include <framework/SafeObjectPool.h>

#include <cstdint>
#include <memory>

namespace orvex {

// Command codes of the host protocol, in both directions.
#define ORVEX_API_COMMANDS(X)                                                                      \
    X(SetServerUrl, 0)                                                                             \
    X(InitializeSystemSuccees, 1)                                                                  \
    X(ChangeSceneToEmpty, 2)                                                                       \
    X(SetUserData, 3)                                                                              \
    X(TokenNotValid, 4)                                                                            \
    X(ShowLoadingUI, 5)                                                                            \
    X(OrvexAllReady, 6)                                                                            \
    X(ChangeSceneType, 7)                                                                          \
    X(ResetCamera, 8)                                                                              \
    X(InitializeGIS, 1000)                                                                         \
    X(FocusToTarget, 1001)                                                                         \
    X(SetCameraControlEnabled, 1002)                                                               \
    X(OpenVideo, 1003)                                                                             \
    X(InitializeBIMBridge, 2000)                                                                   \
    X(ShowTerrain, 2001)                                                                           \
    X(APIChangeBridgeLocation, 2002)                                                               \
    X(ShowBridgeProgressSummary, 2003)                                                             \
    X(ShowSubBridgeProgressSummary, 2004)                                                          \
    X(InitializeBIMTunnel, 3000)                                                                   \
    X(ShowTunnelProgressSummary, 3003)                                                             \
    X(InitializeBIMBeam, 4000)                                                                     \
    X(ShowBedDetail, 4001)                                                                         \
    X(ShowBeamDetail, 4002)                                                                        \
    X(ShowBeamProgressSummary, 4003)                                                               \
    X(InitTrafficAssurance, 6000)                                                                  \
    X(ResetTrafficAssurance, 6001)                                                                 \
    X(Inspection, 7000)                                                                            \
    X(InitTunnelPrediction, 8000)                                                                  \
    X(RefreshPredictionData, 8001)                                                                 \
    X(ChangePerdictionPile, 8002)                                                                  \
    X(ChangePrediction, 8003)                                                                      \
    X(ShowTunnelPredictionDetail, 8004)                                                            \
    X(InitOrganization, 9000)                                                                      \
    X(RefreshOrganizationData, 9001)                                                               \
    X(EditNodeData, 9002)                                                                          \
    X(AddSubNode, 9003)                                                                            \
    X(SetNodeGroup, 9004)                                                                          \
    X(RemoveSelectedNode, 9005)                                                                    \
    X(BackPreviousNode, 9006)                                                                      \
    X(ShowMessageBox, 10000)                                                                       \
    X(ChangeScreenResolution, 10100)                                                               \
    X(SetTargetFPS, 10101)                                                                         \
    X(DestroyOrvex3D, 10102)                                                                       \
    X(SwitchFullScreen, 10103)                                                                     \
    X(CaptureAllKeyboardInput, 10200)
// The codes are part of the protocol, so a number in use must keep its meaning on both sides. Each
// entry states its value, so adding or moving an entry does not shift the others. The values have
// gaps, for example from 3000 to 3003 and from 4003 to 6000, so they do not suit a loop from first
// to last or a plain array index. Because the underlying type is fixed to int32_t, a number cast
// from outside can hold a code with no enumerator, and a switch over commands has to allow for
// that.
ORVEX_ENUM(APICommand, int32_t, ORVEX_API_COMMANDS)

// A command to send to the host (or to run as if the host had sent it), with its argument.
// The argument is a string, a number, a bool or a record (sent as JSON).
class APICommandData : public PooledRecord<APICommandData> {
public:
    // A view of a literal, valid for the whole run of the program and readable without an
    // instance.
    static constexpr std::string_view kTypeName = "APICommandData";

    // The default is a real command with code 0, not a "none" value. A record whose command was
    // never set therefore cannot be told from a genuine SetServerUrl.
    APICommand command = APICommand::SetServerUrl;
    // Stays empty for a command without an argument.
    Body data;

    // Gets its record from the pool instead of constructing one directly. The argument is taken by
    // value and then moved in, so a caller that passes a temporary or moves its own Body avoids an
    // extra copy.
    static std::shared_ptr<APICommandData> Allocate(APICommand command, Body data = {}) {
        auto d = SafeObjectPool<APICommandData>::Instance().Allocate();
        // Both fields are written on every call, even when no argument is given: the empty default
        // then replaces whatever the record held, so an argument from an earlier use cannot travel
        // with a new command.
        d->command = command;
        d->data = std::move(data);
        return d;
    }
};

} // namespace orvex
