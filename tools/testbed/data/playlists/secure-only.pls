[playlist]
NumberOfEntries=2
File1=https://{host}/texas-country
Title1=Texas Country (secure)
File2=https://{host}/espn-wwnb
Title2=ESPN WWNB (secure)
Version=2
