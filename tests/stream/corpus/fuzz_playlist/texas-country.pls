[playlist]
NumberOfEntries=2
File1=http://{host}/texas-country
Title1=Texas Country (PLS)
Length1=-1
File2=http://{host}/chicago-fusion
Title2=Chicago Fusion Radio (PLS)
Length2=-1
Version=2
