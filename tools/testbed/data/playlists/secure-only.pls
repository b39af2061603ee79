[playlist]
NumberOfEntries=2
File1=https://{tls_host}/texas-country
Title1=Texas Country (secure)
File2=https://{tls_host}/espn-wwnb
Title2=ESPN WWNB (secure)
Version=2
