/* The PDF engine library: connections that speak the engine protocol in JSON, and the frames that
 * document connections render. Every callback runs on the main context given at start. */
#ifndef ORVANE_H
#define ORVANE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _GMainContext GMainContext;

/* An open connection; null means none. The value is a token, never dereferenced by the caller. */
typedef struct orvane_connection_s* orvane_connection_t;
/* One rendered frame; the receiver of the frame callback owns it and releases it with
 * OrvaneFrame_Destroy. */
typedef struct orvane_frame_s orvane_frame_t;

typedef void (*ORVANE_BreadcrumbCallback)(const char* text);
/* attachment_path is null when there is no attachment. */
typedef void (*ORVANE_CaptureMessageCallback)(const char* message, const char* attachment_path);
typedef void (*ORVANE_CompletionCallback)(void);

/* The host's record of one connection. The engine calls the callbacks with `user` as the first
 * argument and never reads `connection`, except that a frame is released by the engine instead of
 * being handed over when `connection` is null (nobody would release it). */
typedef struct ClientBlock {
  void* user;
  void (*message)(void* user, const uint8_t* data, size_t length);
  void (*frame)(void* user, orvane_frame_t* frame);
  void (*set_cursor)(void* user, const char* name);
  void (*will_close)(void* user);
  void (*did_close)(void* user);
  void* connection;
} ClientBlock;

/* Once per process, before any connection. Callbacks run on GLib's global default main context
 * (ORVANE_StartOnContext names another one). The Unicode data path is accepted for
 * compatibility; the system's Unicode data is used. Either callback may be null. */
void ORVANE_Start(const char* unicode_data_path, ORVANE_BreadcrumbCallback breadcrumb,
                  ORVANE_CaptureMessageCallback capture_message);
void ORVANE_StartOnContext(const char* unicode_data_path, ORVANE_BreadcrumbCallback breadcrumb,
                           ORVANE_CaptureMessageCallback capture_message, GMainContext* context);
/* Ends every connection without further callbacks, then calls the completion once. The engine
 * may be started again after the completion. */
void ORVANE_Shutdown(ORVANE_CompletionCallback completion);
/* Non-zero renders without anti-aliasing, so that frames are the same on every machine. */
void ORVANE_SetTesting(int32_t testing);

/* type 0: a document connection on the JSON params (see the engine protocol); type 1: processing.
 * Returns null when the engine is not started, the type is unknown or the block is null. */
orvane_connection_t ORVANE_CreateConnection(int32_t type, const char* params, ClientBlock* block);
/* One JSON message of the module. Unknown or closed handles are ignored. */
void ORVANE_Send(orvane_connection_t connection, const void* data, size_t length);
/* Ends the connection; did-close follows exactly once, after every other callback of it. */
void ORVANE_CloseConnection(orvane_connection_t connection);

/* The complete "/Frame" event of this frame, as JSON text. */
const char* OrvaneFrame_GetMetrics(const orvane_frame_t* frame);
/* Rows of 32-bit pixels, bytes in the order blue, green, red, alpha (opaque). */
const void* OrvaneFrame_GetBuffer(const orvane_frame_t* frame);
int32_t OrvaneFrame_GetWidth(const orvane_frame_t* frame);
int32_t OrvaneFrame_GetHeight(const orvane_frame_t* frame);
/* Bytes per row, a multiple of 32. */
int32_t OrvaneFrame_GetStride(const orvane_frame_t* frame);
void OrvaneFrame_Destroy(orvane_frame_t* frame);

#ifdef __cplusplus
}
#endif

#endif
