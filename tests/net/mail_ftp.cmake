# Mail composition, SMTP delivery and FTP upload.
vondrel_add_test(net_mail_test FAMILIES net calendar
  SOURCES mail_message_test.cpp smtp_replies_test.cpp TIMEOUT 60)
