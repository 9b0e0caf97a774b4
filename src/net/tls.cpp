// SPDX-License-Identifier: MIT
#include "net/tls.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <type_traits>

#include "base/lifecycle/lifecycle.h"
#include "platform/environment.h"
#include "platform/socket.h"

namespace vondrel::net {

namespace {

SSL* as_ssl(void* ssl) { return static_cast<SSL*>(ssl); }

// The socket under a session, reached through the platform's calls: its sends never raise
// SIGPIPE in the host program when the peer has gone, as OpenSSL's own socket BIO's write() would.
int socket_of(BIO* bio) { return static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio))); }

int bio_write(BIO* bio, const char* bytes, int count) {
  BIO_clear_retry_flags(bio);
  long n = platform::socket_send(socket_of(bio), bytes, static_cast<std::size_t>(count), true);
  if (n == platform::kSocketWouldBlock) BIO_set_retry_write(bio);
  return n < 0 ? -1 : static_cast<int>(n);
}

int bio_read(BIO* bio, char* buffer, int capacity) {
  BIO_clear_retry_flags(bio);
  long n = platform::socket_receive(socket_of(bio), buffer, static_cast<std::size_t>(capacity));
  if (n == platform::kSocketWouldBlock) BIO_set_retry_read(bio);
  return n < 0 ? -1 : static_cast<int>(n);
}

long bio_control(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

int bio_create(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

// The method is made on first use and freed by the unload sequence, so that a host that loads
// and unloads the library again and again does not lose one each time. The lock may be used that
// late because it has no destructor to run.
static_assert(std::is_trivially_destructible_v<std::mutex>);
std::mutex g_method_lock;
BIO_METHOD* g_method = nullptr;

void free_socket_bio_method() {
  std::lock_guard lock(g_method_lock);
  if (g_method) BIO_meth_free(g_method);
  g_method = nullptr;
}

BIO_METHOD* socket_bio_method() {
  std::lock_guard lock(g_method_lock);
  if (g_method) return g_method;
  g_method = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "vondrel socket");
  if (g_method) {
    BIO_meth_set_write(g_method, bio_write);
    BIO_meth_set_read(g_method, bio_read);
    BIO_meth_set_ctrl(g_method, bio_control);
    BIO_meth_set_create(g_method, bio_create);
    // After the FTP login (order 200), which may hold a session over this method.
    base::on_unload(base::ReleaseOrder{300}, free_socket_bio_method);
  }
  return g_method;
}

// A BIO over `socket` that the session owns, or null.
BIO* socket_bio(int socket) {
  BIO_METHOD* method = socket_bio_method();
  BIO* bio = method ? BIO_new(method) : nullptr;
  if (bio) BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(socket)));
  return bio;
}

// The client context every session is made from: system trust store, peer verification, TLS 1.2
// or newer. The trust store is read when the context is made, so it is made again when
// SSL_CERT_FILE or SSL_CERT_DIR has changed since; sessions made before keep the context they
// hold a reference to.
class ClientContext {
 public:
  ClientContext() { OPENSSL_init_ssl(0, nullptr); }
  ~ClientContext() {
    if (context_) SSL_CTX_free(context_);
  }

  // A new session object, or null with the reason.
  SSL* new_session(Failure* why) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string key = platform::environment_value("SSL_CERT_FILE") + '\n' +
                      platform::environment_value("SSL_CERT_DIR");
    if (!context_ || key != key_) {
      if (context_) SSL_CTX_free(context_);
      context_ = make();
      key_ = key;
    }
    SSL* ssl = context_ ? SSL_new(context_) : nullptr;
    if (!ssl) fail(why, "TLS is not available", EIO);
    return ssl;
  }

 private:
  static SSL_CTX* make() {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context) return nullptr;
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // Reading ahead lets one receive take several records.
    SSL_CTX_set_read_ahead(context, 1);
    SSL_CTX_set_default_read_buffer_len(context, 64 * 1024);
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (SSL_CTX_set_default_verify_paths(context) != 1) {
      SSL_CTX_free(context);
      return nullptr;
    }
    return context;
  }

  std::mutex mutex_;  // calls on any thread may make a session
  SSL_CTX* context_ = nullptr;
  std::string key_;
};

ClientContext& client_context() {
  static ClientContext context;
  return context;
}

// OpenSSL's reason for the failure at the top of this thread's error queue, which is then cleared.
std::string openssl_reason() {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (!code) return "connection closed during the TLS handshake";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  const char* reason = ERR_reason_error_string(code);
  return reason ? reason : text;
}

}  // namespace

std::unique_ptr<TlsSession> TlsSession::start(int socket, std::string_view host,
                                              const platform::Deadline& deadline, Failure* why,
                                              const TlsSession* resume) {
  std::string name(host);
  if (name.empty() || name.find('\0') != std::string::npos) {
    fail(why, "no host name to check the certificate against", EINVAL);
    return nullptr;
  }
  ERR_clear_error();
  SSL* ssl = client_context().new_session(why);
  if (!ssl) return nullptr;
  std::unique_ptr<TlsSession> session(new TlsSession(ssl, socket));
  // A numeric address is checked against the certificate's IP entries and is not sent as SNI,
  // which carries names only.
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  bool numeric = platform::numeric_address(name, 0).has_value();
  bool named = numeric ? X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str()) == 1
                       : SSL_set_tlsext_host_name(ssl, name.c_str()) == 1 &&
                             SSL_set1_host(ssl, name.c_str()) == 1;
  if (SSL_SESSION* earlier = resume ? SSL_get1_session(as_ssl(resume->ssl_)) : nullptr) {
    SSL_set_session(ssl, earlier);
    SSL_SESSION_free(earlier);
  }
  BIO* bio = named && platform::socket_set_blocking(socket, false) ? socket_bio(socket) : nullptr;
  if (bio) SSL_set_bio(ssl, bio, bio);  // the session frees it
  if (!bio) {
    fail(why, "cannot set up TLS for " + name, EIO);
    return nullptr;
  }
  for (;;) {
    int rc = SSL_connect(ssl);
    if (rc == 1) return session;
    int error = SSL_get_error(ssl, rc);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
      if (session->wait_for(error, deadline)) continue;
      if (deadline.expired())
        fail(why, "TLS handshake timed out", ETIMEDOUT);
      else
        fail(why, "connection lost", ECONNRESET);
      return nullptr;
    }
    long verify = SSL_get_verify_result(ssl);
    if (verify != X509_V_OK) {
      fail(why, "certificate of " + name + " not trusted: " + X509_verify_cert_error_string(verify),
           EPERM);
    } else {
      fail(why, "TLS handshake failed: " + openssl_reason(), EPROTO);
    }
    ERR_clear_error();
    return nullptr;
  }
}

TlsSession::~TlsSession() {
  // A close alert, sent without waiting: the peer may read it or not.
  if (!failed_) SSL_shutdown(as_ssl(ssl_));
  ERR_clear_error();
  SSL_free(as_ssl(ssl_));
}

bool TlsSession::wait_for(int ssl_error, const platform::Deadline& deadline) {
  platform::Readiness r = ssl_error == SSL_ERROR_WANT_WRITE
                              ? platform::wait_writable(socket_, deadline.left_ms())
                              : platform::wait_readable(socket_, deadline.left_ms());
  // A hung-up socket may still hold the last records (or the close alert): let OpenSSL read.
  return r == platform::Readiness::ready ||
         (r == platform::Readiness::failed && ssl_error == SSL_ERROR_WANT_READ);
}

long TlsSession::read(void* buffer, std::size_t capacity, const platform::Deadline& deadline) {
  if (clean_close_) return kClosed;
  if (failed_) return kFailed;
  SSL* ssl = as_ssl(ssl_);
  for (;;) {
    std::size_t got = 0;
    if (SSL_read_ex(ssl, buffer, capacity, &got) == 1) return static_cast<long>(got);
    int error = SSL_get_error(ssl, 0);
    if (error == SSL_ERROR_ZERO_RETURN) {
      clean_close_ = true;
      return kClosed;
    }
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
      if (deadline.expired()) return kTimedOut;
      if (!wait_for(error, deadline)) {
        if (deadline.expired()) return kTimedOut;
        failed_ = true;
        return kFailed;
      }
      continue;
    }
    // A TCP close without the TLS close, or any other failure: the stream has ended, and the
    // caller learns from closed_cleanly() that it may have been cut short.
    ERR_clear_error();
    failed_ = true;
    return kClosed;
  }
}

long TlsSession::write(const void* bytes, std::size_t count, const platform::Deadline& deadline) {
  if (failed_) return kFailed;
  if (count == 0) return 0;
  SSL* ssl = as_ssl(ssl_);
  for (;;) {
    std::size_t sent = 0;
    if (SSL_write_ex(ssl, bytes, count, &sent) == 1) return static_cast<long>(sent);
    int error = SSL_get_error(ssl, 0);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
      if (deadline.expired() || !wait_for(error, deadline)) return kTimedOut;
      continue;
    }
    ERR_clear_error();
    failed_ = true;
    return kFailed;
  }
}

void TlsSession::send_close() {
  if (!failed_) SSL_shutdown(as_ssl(ssl_));
  ERR_clear_error();
}

bool TlsSession::has_buffered() const { return SSL_has_pending(as_ssl(ssl_)) == 1; }

}  // namespace vondrel::net
