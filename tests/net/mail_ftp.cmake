# SPDX-License-Identifier: MIT
# Mail composition, SMTP delivery and FTP upload.
vondrel_add_test(net_mail_test FAMILIES net KIND unit
  SOURCES mail_message_test.cpp netrc_test.cpp smtp_replies_test.cpp TIMEOUT 60)
# The case that times the 10 s limit on a 40 MiB message takes seconds to prepare under
# ThreadSanitizer and under emulation.
vondrel_add_test(net_smtp_test FAMILIES net KIND peer SOURCES smtp_client_test.cpp TIMEOUT 120
  CASE_LABELS SmtpDelivery.EndsWhenTheServerStopsReadingTheMessage=no-tsan,no-emulator)
vondrel_add_test(net_ftp_test FAMILIES net KIND peer SOURCES ftp_client_test.cpp TIMEOUT 120)
# The export through the built library, with its notice box under Xvfb. The GTK notice box does
# not come up within the test's limit under ThreadSanitizer.
if(VONDREL_DESKTOP)
  vondrel_add_test(net_ftp_notice_test SHARED FAMILIES net KIND peer SOURCES ftp_notice_test.cpp
    TIMEOUT 60 LABELS no-tsan)
endif()
# GCC 12 reports libstdc++'s own std::regex internals as maybe-uninitialized when the sanitizers
# are on; the warning is about the standard library's code, not ours.
if(VONDREL_SANITIZE)
  set_source_files_properties(smtp_client_test.cpp ftp_client_test.cpp
    PROPERTIES COMPILE_OPTIONS -Wno-maybe-uninitialized)
endif()
