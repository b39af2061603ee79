[playlist]
NumberOfEntries=2
File1=https://{tls_host}/texas-country
Title1=Texas Country (secure)
File2=texas-country
Title2=Texas Country (relative)
Version=2
